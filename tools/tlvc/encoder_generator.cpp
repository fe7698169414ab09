// SPDX-License-Identifier: MIT
// The compiled encoders: per message the size calculation, the encoding of
// one nesting level, a nested value's TLV (built in place when it fits, as
// the engine builds it), the tree test, and the two exported encodings.
// Each entry becomes the engine's steps for its kind, in table order.
#include <algorithm>
#include <optional>
#include <sstream>

#include "access.hpp"
#include "generate.hpp"
#include "plan.hpp"

namespace tlv::tlvc {

using schema::Repeat;

namespace {

std::string net_of(const Message &m) { return m.order == schema::Order::host ? "0" : "1"; }
std::string endian_of(const Entry &e) { return e.endian ? "1" : "0"; }

// The refusal of a fixed array whose count member it cannot send, before
// its first element; `refuse` is the statement that refuses.
std::string count_test(const Entry &e, const char *refuse) {
    if (e.repeat != Repeat::fixed || refuse == nullptr) return "";
    return "    if (" + count_refused(e) + ") {\n        *refused = 1; /* a count it cannot send */\n        " +
           refuse + "\n    }\n";
}

// The loop over an array entry's elements; `body` uses `k`.  `on_overflow`
// refuses a variable array's element that lies out of reach, `on_bad_count`
// a fixed array's count member that cannot be sent (NULL: tested already).
std::string loop(const Message &m, const Entry &e, const std::string &body, const char *on_overflow,
                 const char *on_bad_count) {
    std::ostringstream o;
    o << count_test(e, on_bad_count)
      << "    {\n        const int32_t count = " << element_count(e) << ";\n"
      << "        for (int32_t k = 0; k < count; ++k) {\n";
    if (e.repeat == Repeat::variable && on_overflow != nullptr)
        o << "            if (!tlvc_offset_fits(" << element_offset(m, e) << ", k, " << element_size(m, e)
          << ")) " << on_overflow << "\n";
    o << "            " << element_type(e, Access::read) << "elem = " << element_ptr(m, e, Access::read)
      << ";\n"
      << body << "        }\n    }\n";
    return o.str();
}

std::string in_loop(const std::string &line) { return "            " + line + "\n"; }

class EncoderWriter {
public:
    EncoderWriter(std::ostringstream &out, const Message &m) : out_(out), m_(m), entries_(plan(m)) {}

    void run() {
        by_type();
        size_level();
        if (direct_encodable(m_)) write();
        encode_level();
        nest();
        grows();
        exported();
    }

private:
    std::string st() const { return struct_name(m_); }

    // ---- the table-driven entries of a large message ----
    // The table-driven entries from entries_[i] on that follow each other.
    size_t run_length(size_t i) const {
        size_t n = 0;
        while (i + n < entries_.size() && table_driven(m_, entries_[i + n])) ++n;
        return n;
    }
    std::string run_args(size_t i, size_t n) const {
        return "s, " + table_name(m_) + ".entries + " + std::to_string(i) + ", " + std::to_string(n);
    }

    // Their indexes in the table, by increasing type, for the decoder.
    void by_type() {
        std::vector<const Entry *> table;
        for (const Entry &e : entries_)
            if (table_driven(m_, e)) table.push_back(&e);
        if (table.empty()) return;
        std::vector<std::string> items;
        if (by_type_direct(m_)) {
            items.assign(by_type_length(m_), "TLVC_NO_ENTRY");
            for (const Entry *e : table) items[e->type] = std::to_string(e->index);
            out_ << "\n/* The entries of " << m_.name << " decoded through the table, by type. */\n";
        } else {
            std::stable_sort(table.begin(), table.end(), [](const Entry *a, const Entry *b) { return a->type < b->type; });
            for (const Entry *e : table) items.push_back(std::to_string(e->index));
            out_ << "\n/* The entries of " << m_.name << " decoded through the table, by increasing type. */\n";
        }
        out_ << "static const uint16_t " << by_type_name(m_) << "[" << items.size() << "] = {";
        for (size_t i = 0; i < items.size(); ++i) out_ << (i % 16 == 0 ? "\n    " : " ") << items[i] << ",";
        out_ << "\n};\n";
    }

    // ---- sizes ----
    std::string size_of_element(const Entry &e, bool looped) {
        const std::string p = looped ? "elem" : element_ptr(m_, e, Access::read);
        std::string add;
        switch (e.kind) {
        case EntryKind::plain: add = "size += tlvc_element_size(" + element_size(m_, e) + ");"; break;
        case EntryKind::string:
            add = "size += tlvc_element_size(tlvc_string_length(" + p + ", " + element_size(m_, e) + "));";
            break;
        case EntryKind::user:  // outside an array the callbacks receive the structure
            add = "size += tlvc_user_size(" + e.field->callbacks.length + ", " + (e.array() ? p : "s") + ");";
            break;
        case EntryKind::nested:
            add = "{\n" + std::string(looped ? "            " : "        ") + "    const int64_t n = " +
                  internal_name(*e.message(), "size_level") + "(" + p + ", level + 1, refused);\n" +
                  (looped ? "                " : "            ") + "if (n < 0) return -1;\n" +
                  (looped ? "                " : "            ") + "size += tlvc_element_size(n);\n" +
                  (looped ? "            " : "        ") + "}";
            break;
        default: break;
        }
        return add;
    }

    void size_level() {
        out_ << "\nint64_t " << internal_name(m_, "size_level") << "(const " << st() << " *s, int level, int *refused) {\n";
        if (const std::optional<uint64_t> fixed = fixed_encoded_size(m_)) {
            // Known now; refused where a level of its nesting would be too deep.
            out_ << "    (void)s;\n"
                 << "    if (level + " << nesting_depth(m_) << " > TLVU_MAX_NESTING) {\n"
                 << "        *refused = 1;\n        return -1;\n    }\n"
                 << "    return " << *fixed << "; /* a fixed size */\n}\n";
            return;
        }
        out_ << "    int64_t size = 4;\n"
             << "    if (level > TLVU_MAX_NESTING) {\n        *refused = 1;\n        return -1;\n    }\n";
        for (const Entry &e : entries_) {
            out_ << "    /* " << e.member << " */\n";
            if (e.kind == EntryKind::group_member) continue;
            if (e.kind == EntryKind::group_head) {
                out_ << "    size += tlvc_element_size(" << group_length(m_, *e.group) << ");\n";
            } else if (!e.array()) {
                out_ << "    " << size_of_element(e, false) << "\n";
            } else if (e.kind == EntryKind::plain) {
                out_ << count_test(e, "return -1;")
                     << "    size += TLVC_INT(int64_t, " << element_count(e) << ") * tlvc_element_size("
                     << element_size(m_, e) << ");\n";
            } else {
                // A tree is refused before its elements are sized, as the
                // encoder refuses it: else the slots it shares are sized
                // once for every path to them.
                std::string body;
                if (e.trailing())
                    body += in_loop("if (k + 1 < count && " + internal_name(*e.message(), "grows_level") + "(elem, level + 1)) {") +
                            in_loop("    *refused = 1; /* a tree: its growth would lie where the next element is */") +
                            in_loop("    return -1;") + in_loop("}");
                out_ << loop(m_, e, body + in_loop(size_of_element(e, true)), "return -1;", "return -1;");
            }
        }
        out_ << "    return size;\n}\n";
    }

    // ---- encoding ----
    std::string put_element(const Entry &e) {
        const std::string p = e.array() ? "elem" : element_ptr(m_, e, Access::read), t = std::to_string(e.type);
        switch (e.kind) {
        case EntryKind::plain:
            return "tlvc_put(o, " + t + ", " + p + ", " + element_size(m_, e) + ", " + endian_of(e) + ")";
        case EntryKind::string: return "tlvc_put_string(o, " + t + ", " + p + ", " + element_size(m_, e) + ")";
        case EntryKind::user:
            return "tlvc_put_user(o, " + t + ", " + e.field->callbacks.to_tlv + ", " + (e.array() ? p : "s") + ", " +
                   endian_of(e) + ")";
        case EntryKind::nested: return internal_name(*e.message(), "nest") + "(o, " + t + ", " + p + ", level, refused)";
        default: return "";
        }
    }

    void group(const Entry &head) {
        const Group &g = *head.group;
        out_ << "    {\n        uint8_t *v;\n"
             << "        if ((rc = tlvc_open(o, " << head.type << ", " << group_length(m_, g)
             << ", &v)) != TLV_RC_OK) return rc;\n        if (v != NULL) {\n";
        for (const Field &f : g.members) {
            const std::string mem = "s->" + g.name + "." + f.name;
            out_ << "            tlvc_copy(v, TLVC_CAST(const uint8_t *, &" << mem << "), TLVC_INT(int32_t, sizeof "
                 << mem << "), " << endian_of(head) << ");\n            v += sizeof " << mem << ";\n";
        }
        out_ << "        }\n    }\n";
    }

    // ---- direct writing: every value's size is known, the room tested once ----
    std::string write_element(const Entry &e, const std::string &p) {
        const std::string t = std::to_string(e.type);
        if (e.kind == EntryKind::plain)
            return "at = tlvc_write_plain(at, " + t + ", " + p + ", " + element_size(m_, e) + ", " + net_of(m_) +
                   ", " + endian_of(e) + ");";
        const Message &sub = *e.message();
        return "at = tlvc_write_header(at, " + t + ", " + std::to_string(*fixed_encoded_size(sub)) + ", " +
               net_of(m_) + ");\n" + (e.array() ? "            " : "    ") + "tlvc_put32(at, " +
               std::to_string(fixed_element_count(sub)) + ", " + net_of(sub) + ");\n" +
               (e.array() ? "            " : "    ") + "at = " + sub.c_name() + "_write_(" + p + ", at + 4);";
    }

    void write() {
        out_ << "\n/* Writes the elements of one level at `at`, whose room has been tested. */\n"
             << "static uint8_t *" << m_.c_name() << "_write_(const " << st() << " *s, uint8_t *at) {\n";
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry &e = entries_[i];
            if (const size_t n = run_length(i)) {
                out_ << "    /* " << e.member << " to " << entries_[i + n - 1].member << " */\n"
                     << "    at = tlvc_write_plains(at, " << run_args(i, n) << ", " << net_of(m_) << ");\n";
                i += n - 1;
                continue;
            }
            out_ << "    /* " << e.member << ": type " << e.type << " */\n";
            if (e.kind == EntryKind::group_member) continue;
            if (e.kind == EntryKind::group_head) {
                const Group &g = *e.group;
                out_ << "    {\n        uint8_t *v = tlvc_write_header(at, " << e.type << ", " << group_length(m_, g)
                     << ", " << net_of(m_) << ");\n";
                for (const Field &f : g.members) {
                    const std::string mem = "s->" + g.name + "." + f.name;
                    out_ << "        tlvc_copy(v, TLVC_CAST(const uint8_t *, &" << mem << "), TLVC_INT(int32_t, sizeof "
                         << mem << "), " << endian_of(e) << ");\n        v += sizeof " << mem << ";\n";
                }
                out_ << "        at = v;\n    }\n";
            } else if (!e.array()) {
                out_ << "    " << write_element(e, element_ptr(m_, e, Access::read)) << "\n";
            } else {
                out_ << loop(m_, e, in_loop(write_element(e, "elem")), nullptr, nullptr);
            }
        }
        out_ << "    return at;\n}\n";
    }

    // The test before writing directly: the nesting allowed, every variable
    // array's elements addressable, and room for all.
    void direct_path() {
        std::string fits = "o->array != NULL";
        const int depth = nesting_depth(m_);
        if (depth > 0) fits += " && level + " + std::to_string(depth) + " <= TLVU_MAX_NESTING";
        uint64_t fixed_bytes = 0, fixed_elements = 0;
        std::string bytes, elements;
        for (const Entry &e : entries_) {
            if (e.kind == EntryKind::group_member) continue;
            const uint64_t v = e.kind == EntryKind::nested ? *fixed_encoded_size(*e.message()) : *value_bytes(e);
            if (e.repeat == Repeat::one) {
                fixed_bytes += 4 + v;
                ++fixed_elements;
                continue;
            }
            const std::string c = "c" + std::to_string(e.index);
            out_ << "    const int32_t " << c << " = " << element_count(e) << ";\n";
            if (e.repeat == Repeat::fixed)  // a count it cannot send is refused below
                fits += "\n        && " + c + " >= 0 && " + c + " <= " + element_capacity(e);
            else
                fits += "\n        && (" + c + " == 0 || tlvc_offset_fits(" + element_offset(m_, e) + ", " + c +
                        " - 1, " + element_size(m_, e) + "))";
            bytes += " + TLVC_INT(int64_t, " + c + ") * " + std::to_string(4 + v);
            elements += " + TLVC_INT(uint32_t, " + c + ")";
        }
        out_ << "    if (" << fits << ") {\n"
             << "        const int64_t bytes = " << fixed_bytes << bytes << ";\n"
             << "        if (TLVC_INT(int64_t, o->used) + bytes <= o->capacity) {\n"
             << "            (void)" << m_.c_name() << "_write_(s, o->array + o->used);\n"
             << "            tlvc_out_advance(o, " << fixed_elements << "u" << elements << ", bytes);\n"
             << "            return TLV_RC_OK;\n        }\n    }\n"
             << "    /* Too little room, or a value refused: element by element, as the engine. */\n";
    }

    void encode_level() {
        out_ << "\nint32_t " << internal_name(m_, "encode_level") << "(const " << st()
             << " *s, tlvc_out *o, int level, int *refused) {\n    int32_t rc;\n"
             << "    if (level > TLVU_MAX_NESTING) {\n        *refused = 1;\n        return TLV_RC_ERROR;\n    }\n";
        if (direct_encodable(m_)) direct_path();
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry &e = entries_[i];
            if (const size_t n = run_length(i)) {
                out_ << "    /* " << e.member << " to " << entries_[i + n - 1].member << " */\n"
                     << "    if ((rc = tlvc_put_plains(o, " << run_args(i, n) << ")) != TLV_RC_OK) return rc;\n";
                i += n - 1;
                continue;
            }
            out_ << "    /* " << e.member << ": type " << e.type << " */\n";
            if (e.kind == EntryKind::group_member) continue;
            if (e.kind == EntryKind::group_head) {
                group(e);
            } else if (!e.array()) {
                out_ << "    if ((rc = " << put_element(e) << ") != TLV_RC_OK) return rc;\n";
            } else {
                std::string body;
                if (e.trailing())
                    body += in_loop("if (k + 1 < count && " + internal_name(*e.message(), "grows_level") + "(elem, level + 1))") +
                            in_loop("    return TLV_RC_ERROR; /* a tree: its growth would lie where the next element is */");
                body += in_loop("if ((rc = " + put_element(e) + ") != TLV_RC_OK) return rc;");
                out_ << loop(m_, e, body, "return TLV_RC_BAD_PARAM;", "return TLV_RC_ERROR;");
            }
        }
        out_ << "    return TLV_RC_OK;\n}\n";
    }

    // A nested value: built in place when the engine would build it in
    // place; otherwise measured (the engine encodes it into a buffer of its
    // own first, whose status comes before the append's).
    void nest() {
        const std::string n = m_.c_name();
        out_ << "\nint32_t " << internal_name(m_, "nest") << "(tlvc_out *o, uint16_t type, const " << st()
             << " *s, int level, int *refused) {\n"
             << "    const int64_t size = " << internal_name(m_, "size_level") << "(s, level + 1, refused);\n"
             << "    tlvc_out inner;\n    uint8_t *value;\n    int32_t rc;\n"
             << "    if (*refused) return TLV_RC_ERROR;\n"
             << "    if (tlvc_nested_fits(o, size)) {\n"
             << "        tlvc_out_start(&inner, tlvc_nested_place(o, size), TLVC_INT(int32_t, size), "
             << net_of(m_) << ", 1);\n"
             << "    } else {\n"
             << "        if (size < 0 || size > INT32_MAX) return TLV_RC_BAD_PARAM;\n"
             << "        tlvc_out_start(&inner, NULL, TLVC_INT(int32_t, size), " << net_of(m_) << ", 1);\n"
             << "    }\n"
             << "    rc = tlvc_out_end(&inner, " << internal_name(m_, "encode_level") << "(s, &inner, level + 1, refused));\n"
             << "    if (rc != TLV_RC_OK) return rc;\n"
             << "    return tlvc_open(o, type, size, &value);\n}\n";
    }

    // Whether the structure has elements of its own: a variable array with
    // elements, here or in a nested structure.
    void grows() {
        out_ << "\nint " << internal_name(m_, "grows_level") << "(const " << st() << " *s, int level) {\n"
             << "    if (level > TLVU_MAX_NESTING) return 0;\n";
        bool any = false;
        for (const Entry &e : entries_) {
            if (e.repeat == Repeat::variable) {
                out_ << "    if (s->" << count_member(e) << " > 0) return 1;\n";
                any = true;
            } else if (e.kind == EntryKind::nested && e.repeat == Repeat::one) {
                out_ << "    if (" << internal_name(*e.message(), "grows_level") << "(&s->" << e.member
                     << ", level + 1)) return 1;\n";
                any = true;
            }
        }
        if (!any) out_ << "    (void)s;\n";
        out_ << "    return 0;\n}\n";
    }

    void exported() {
        const std::string n = m_.c_name();
        out_ << "\nint32_t " << n << "_encoded_size(const " << st() << " *s) {\n"
             << "    int refused = 0;\n    int64_t size;\n"
             << "    if (s == NULL) return -1;\n"
             << "    size = " << internal_name(m_, "size_level") << "(s, 0, &refused);\n"
             << "    return size < 0 || size > INT32_MAX ? -1 : TLVC_INT(int32_t, size);\n}\n"
             << "\nint32_t " << n << "_encode(const " << st()
             << " *s, void *buf, int32_t buf_len, int32_t *used_len) {\n"
             << "    tlvc_out o;\n    int refused = 0;\n    int32_t rc;\n"
             << "    if (s == NULL || buf == NULL || used_len == NULL || buf_len < 4) return TLV_RC_BAD_PARAM;\n"
             << "    tlvc_out_start(&o, TLVC_CAST(uint8_t *, buf), buf_len, " << net_of(m_) << ", 0);\n"
             << "    rc = tlvc_out_end(&o, " << internal_name(m_, "encode_level") << "(s, &o, 0, &refused));\n"
             << "    *used_len = o.used;\n    return rc;\n}\n"
             << "\nint32_t " << n << "_encode_alloc(const " << st()
             << " *s, void **buf, int32_t *buf_len, int32_t *used_len) {\n"
             << "    tlvc_out o;\n    int refused = 0;\n    int64_t size;\n    void *block;\n    int32_t rc;\n"
             << "    if (s == NULL || buf == NULL || buf_len == NULL || used_len == NULL) return TLV_RC_BAD_PARAM;\n"
             << "    *buf = NULL;\n    *buf_len = 0;\n"
             << "    size = " << internal_name(m_, "size_level") << "(s, 0, &refused);\n"
             << "    if (refused) return TLV_RC_ERROR;\n"
             << "    if (size < 0 || size > INT32_MAX) return TLV_RC_BAD_PARAM;\n"
             << "    block = tlvu_malloc(TLVC_INT(uint32_t, size));\n"
             << "    if (block == NULL) return TLV_RC_NO_MEMORY;\n"
             << "    memset(block, 0, TLVC_INT(size_t, size));\n"
             << "    tlvc_out_start(&o, TLVC_CAST(uint8_t *, block), TLVC_INT(int32_t, size), " << net_of(m_)
             << ", 1);\n"
             << "    rc = tlvc_out_end(&o, " << internal_name(m_, "encode_level") << "(s, &o, 0, &refused));\n"
             << "    *used_len = o.used;\n"
             << "    if (rc != TLV_RC_OK) {\n        tlvu_free(block, TLVC_INT(uint32_t, size));\n"
             << "        *buf = NULL;\n        *buf_len = 0;\n        return rc;\n    }\n"
             << "    *buf = block;\n    *buf_len = TLVC_INT(int32_t, size);\n    return TLV_RC_OK;\n}\n";
    }

    std::ostringstream &out_;
    const Message &m_;
    std::vector<Entry> entries_;
};

}  // namespace

std::string generate_encoders(const schema::SchemaFile &file) {
    std::ostringstream out;
    out << "\n/* ---- encoding ---- */\n";
    for (const schema::Message *m : declaration_order(file)) EncoderWriter(out, *m).run();
    return out.str();
}

}  // namespace tlv::tlvc
