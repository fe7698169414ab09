// SPDX-License-Identifier: MIT
// The compiled decoders: per message the size pass (limits, growth of the
// variable parts, the tree refusal), one level's decode (allocation or the
// caller's memory, init_fn, then each TLV stored by its entry's kind, with
// the strict checks) and the exported calls.  A switch on the TLV type
// takes the place of the engine's lookup.
#include <sstream>

#include "access.hpp"
#include "generate.hpp"
#include "plan.hpp"

namespace tlv::tlvc {

using schema::Repeat;

namespace {

// Up to this many entries, a message's store step is specialised per mode.
constexpr size_t kSpecialisedEntries = 64;

std::string net_of(const Message &m) { return m.order == schema::Order::host ? "0" : "1"; }

class DecoderWriter {
public:
    DecoderWriter(std::ostringstream &out, const Message &m) : out_(out), m_(m), entries_(plan(m)) {}

    void run() {
        names();
        size_pass();
        store();
        decode_level();
        exported();
        counts();
    }

private:
    std::string st() const { return struct_name(m_); }
    std::string upper() const {
        std::string u;
        for (char c : m_.c_name()) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    }

    // ---- the names of a report's steps ----
    std::string names_ref() const { return "&" + internal_name(m_, "names"); }

    static std::string entry_name(const Entry &e) {
        if (e.kind == EntryKind::group_head) return e.group->name;
        if (e.kind == EntryKind::group_member) return e.group->name + "." + e.field->name;
        return e.field->name;
    }

    void names() {
        const std::string list = internal_name(m_, "field_names");
        out_ << "\n/* The steps of a report, per entry: qualified at the top level. */\n"
             << "static const char *const " << list << "[] = {";
        for (size_t i = 0; i < entries_.size(); ++i)
            out_ << (i == 0 ? "" : ",") << (i % 4 == 0 ? "\n    " : " ") << "\"" << m_.name << "."
                 << entry_name(entries_[i]) << "\"";
        out_ << "};\nstatic const tlvc_names " << internal_name(m_, "names") << " = {" << list << ", "
             << m_.name.size() + 1 << "};\n";
    }

    // The arguments that name an element of entry `e` in a refusal: its
    // value, its array's byte order and the names.  (The array each level
    // walks is noted in the trail as the level starts, so that the loops
    // keep nothing for a refusal.)
    std::string site(const Entry &e, const std::string &value = "el.value") const {
        return value + ", " + net_of(m_) + ", " + names_ref() + ", " + std::to_string(e.index);
    }

    // ---- the size pass ----
    void nested_growth(const Entry &e) {
        const Message &sub = *e.message();
        out_ << "            {\n                int32_t inner = 0;\n"
             << "                rc = " << internal_name(sub, "size_pass_level") << "(el.value, tlvc_limit_of(el.length), level + 1, call, &inner);\n"
             << "                if (rc != TLV_RC_OK && (call->refused || call->tree_refused))\n"
             << "                    return tlvc_wrap(call, level, rc, " << site(e) << ");\n"
             << "                if (rc == TLV_RC_OK) {\n"
             << "                    const int64_t growth = TLVC_INT(int64_t, inner) - TLVC_INT(int64_t, sizeof("
             << struct_name(sub) << "));\n"
             << "                    total += growth;\n";
        if (e.trailing())
            out_ << "                    if (growth > 0) grown = el.value;\n";
        out_ << "                } else {\n                    tlvc_forget(call); /* its decode reports it */\n"
             << "                }\n            }\n";
    }

    // Whether the size pass must look at an entry's TLVs: it makes the
    // structure grow, or holds a message whose nesting may reach too deep.
    static bool grows(const Entry &e) {
        return e.repeat == Repeat::variable || (e.kind == EntryKind::nested && can_grow(*e.message()));
    }

    void simple_walk(const std::string &pad) {
        out_ << pad << "if (!limit.bounded) return TLV_RC_OK;\n"
             << pad << "for (i = 0; i < n; ++i)\n"
             << pad << "    if ((rc = tlvc_walk_next(&w, &el)) != TLV_RC_OK) return tlvc_refuse_walk(call, level, rc, limit, " << net_of(m_) << ");\n"
             << pad << "return TLV_RC_OK;\n";
    }

    void size_pass() {
        bool growing = false, nested = false, trailing = false;
        for (const Entry &e : entries_) {
            growing = growing || grows(e);
            nested = nested || e.kind == EntryKind::nested;
            trailing = trailing || e.trailing();
        }
        out_ << "\nint32_t " << internal_name(m_, "size_pass_level") << "(const uint8_t *array, tlvc_limit limit, int level,\n"
             << "        tlvc_decode_call *call, int32_t *size) {\n"
             << "    tlvc_walk w;\n    tlvc_element el;\n    int32_t n, i, rc;\n"
             << "    const " << st() << " *const s = NULL; /* only for the sizes of its members */\n"
             << "    int64_t total = TLVC_INT(int64_t, sizeof(" << st() << "));\n";
        if (trailing)
            out_ << "    const uint8_t *grown = NULL; /* the value of the last element that grew, one of the\n"
                 << "                                  * trailing array's */\n";
        out_ << "    (void)s;\n"
             << "    if (level > TLVU_MAX_NESTING) {\n        call->refused = 1;\n"
             << "        return tlvc_refuse_array(call, level, TLV_RC_ERROR, TLVU_DR_NESTING, 0, 0);\n    }\n"
             << "    tlvc_enter(call, level, array);\n"
             << "    *size = TLVC_INT(int32_t, total);\n"
             << "    if ((rc = tlvc_walk_start(&w, array, limit, " << net_of(m_) << ", &n)) != TLV_RC_OK)\n"
             << "        return tlvc_refuse_array(call, level, rc, TLVU_DR_TRUNCATED, 4, limit.bytes);\n";
        if (!growing && !nested) {
            simple_walk("    ");
            out_ << "}\n";
            return;
        }
        // Messages that cannot grow matter to the size only where their
        // nesting would be refused.
        if (!growing) {
            out_ << "    if (level + " << nesting_depth(m_) << " <= TLVU_MAX_NESTING) { /* nothing grows, nothing refused */\n";
            simple_walk("        ");
            out_ << "    }\n";
        }
        out_ << "    for (i = 0; i < n; ++i) {\n"
             << "        if ((rc = tlvc_walk_next(&w, &el)) != TLV_RC_OK) return tlvc_refuse_walk(call, level, rc, limit, " << net_of(m_) << ");\n"
             << "        switch (el.type) {\n";
        for (const Entry &e : entries_) {
            if (!grows(e) && e.kind != EntryKind::nested) continue;
            out_ << "        case " << e.type << ": /* " << e.member << " */\n";
            if (!grows(e))
                out_ << "            if (level + " << 1 + nesting_depth(*e.message())
                     << " <= TLVU_MAX_NESTING) break; /* its size is its sizeof */\n";
            if (e.trailing())
                out_ << "            if (grown != NULL) { /* an element with elements of its own, not the last */\n"
                     << "                call->tree_refused = 1;\n"
                     << "                return tlvc_refuse(call, level, TLV_RC_ERROR, TLVU_DR_TREE, 0, 0, "
                     << site(e, "grown") << ");\n"
                     << "            }\n";
            if (e.repeat == Repeat::variable) out_ << "            total += " << element_size(m_, e) << ";\n";
            if (e.kind == EntryKind::nested) nested_growth(e);
            out_ << "            break;\n";
        }
        out_ << "        default:\n            continue;\n        }\n"
             << "        if (total < INT32_MIN || total > INT32_MAX)\n"
             << "            return tlvc_refuse_array(call, level, TLV_RC_BAD_PARAM, TLVU_DR_BAD_ARRAY, 0, 0);\n"
             << "        *size = TLVC_INT(int32_t, total);\n    }\n    return TLV_RC_OK;\n}\n";
    }

    // ---- storing one TLV ----
    // The strict test of a value's bytes, and the refusal that reports it.
    std::string strict_value(const Entry &e) {
        switch (e.kind) {
        case EntryKind::plain: return "tlvc_strict_length(&el, " + element_size(m_, e) + ")";
        case EntryKind::string: return "tlvc_strict_string(&el, " + element_size(m_, e) + ")";
        case EntryKind::group_head: return "tlvc_strict_length(&el, " + group_length(m_, *e.group) + ")";
        default: return "";
        }
    }
    std::string strict_refusal(const Entry &e) {
        const std::string idx = std::to_string(e.index);
        switch (e.kind) {
        case EntryKind::string:
            return "tlvc_fault_string(call, el.value, el.length, " + element_size(m_, e) + ", " + idx + ")";
        default:
            return "tlvc_fault(call, TLV_RC_ERROR, TLVU_DR_WRONG_LENGTH, el.length, " +
                   (e.kind == EntryKind::plain ? element_size(m_, e) : group_length(m_, *e.group)) +
                   ", el.value, " + idx + ")";
        }
    }
    // A refusal of the current element of entry `e` in the store step.
    static std::string fault(const Entry &e, const std::string &rc, const std::string &reason,
                             const std::string &length = "0", const std::string &expected = "0") {
        return "tlvc_fault(call, " + rc + ", " + reason + ", " + length + ", " + expected + ", el.value, " +
               std::to_string(e.index) + ")";
    }

    void store_value(const Entry &e) {
        const std::string p = element_ptr(m_, e, Access::write);
        const std::string pad = "            ";
        switch (e.kind) {
        case EntryKind::plain:
            out_ << pad << "tlvc_store(" << p << ", " << element_size(m_, e) << ", &el, " << (e.endian ? 1 : 0)
                 << ");\n";
            break;
        case EntryKind::string: out_ << pad << "tlvc_store_string(" << p << ", " << element_size(m_, e) << ", &el);\n"; break;
        case EntryKind::user:
            out_ << pad << "{\n" << pad << "    const int32_t status = " << e.field->callbacks.from_tlv << "("
                 << (e.array() ? p : "s") << ", el.value, el.length, " << (e.endian ? 1 : 0) << ");\n"
                 << pad << "    if (strict && status != TLV_RC_OK)\n"
                 << pad << "        return " << fault(e, "status", "TLVU_DR_CALLBACK") << ";\n"
                 << pad << "}\n";
            break;
        case EntryKind::nested:
            out_ << pad << "{\n" << pad << "    void *target = " << p << ";\n"
                 << pad << "    if ((rc = " << internal_name(*e.message(), "decode_level") << "(&target, el.value, tlvc_limit_of(el.length), level + 1, call,\n"
                 << pad << "            -1, NULL, 0, NULL)) == TLV_RC_UNKNOWN_TYPE) {\n"
                 << pad << "        skipped = 1; /* the rest is decoded all the same */\n"
                 << pad << "        (void)tlvc_wrap(call, level, rc, " << site(e) << ");\n"
                 << pad << "    } else if (rc != TLV_RC_OK) {\n"
                 << pad << "        return tlvc_wrap(call, level, rc, " << site(e) << ");\n"
                 << pad << "    }\n" << pad << "}\n";
            break;
        case EntryKind::group_head: {
            const Group &g = *e.group;
            out_ << pad << "{\n" << pad << "    const uint8_t *from = el.value;\n"
                 << pad << "    int64_t remaining = el.length < " << group_length(m_, g) << " ? el.length : "
                 << group_length(m_, g) << ";\n";
            for (const Field &f : g.members) {
                const std::string mem = "s->" + g.name + "." + f.name;
                out_ << pad << "    tlvc_group_member(TLVC_CAST(uint8_t *, &" << mem << "), TLVC_INT(int32_t, sizeof "
                     << mem << "), &from, &remaining, " << (e.endian ? 1 : 0) << ");\n";
            }
            out_ << pad << "}\n";
            break;
        }
        default: break;
        }
    }

    // The slot of an array entry among the level's element counters.
    int array_slot(const Entry &e) const {
        int slot = 0;
        for (const Entry &other : entries_) {
            if (&other == &e || other.index == e.index) return slot;
            if (other.array()) ++slot;
        }
        return slot;
    }
    int array_entries() const {
        int n = 0;
        for (const Entry &e : entries_) n += e.array() ? 1 : 0;
        return n;
    }

    void store_entry(const Entry &e) {
        out_ << "        case " << e.type << ": /* " << e.member << " */\n";
        handle(e);
        out_ << "            break;\n";
    }

    // What one received TLV of entry `e` does, at the depth of a case.
    void handle(const Entry &e) {
        const std::string idx = std::to_string(e.index);
        const std::string got = "got[" + std::to_string(array_slot(e)) + "]";
        const std::string check = strict_value(e);
        if (!check.empty())
            out_ << "            if (strict && " << check << " != TLV_RC_OK)\n"
                 << "                return " << strict_refusal(e) << ";\n";
        if (!e.array())
            out_ << "            if (strict && tlvc_seen(seen, " << idx << "))\n"
                 << "                return " << fault(e, "TLV_RC_ERROR", "TLVU_DR_RECEIVED_TWICE") << ";\n";
        if (e.repeat == Repeat::fixed)
            out_ << "            if (" << got << " >= " << element_capacity(e) << ")\n"
                 << "                return " << fault(e, "TLV_RC_ARRAY_FULL", "TLVU_DR_ARRAY_FULL", got + " + 1", element_capacity(e))
                 << ";\n";
        if (e.array()) out_ << "            k = " << got << "++;\n";
        else out_ << "            if (strict) tlvc_see(seen, " << idx << ");\n";
        out_ << "            if (counts != NULL) ++counts[" << idx << "];\n";
        store_value(e);
    }

    // The entries tried in declaration order, as they mostly arrive: each
    // element compared with the entry expected next (an array's elements
    // with the array's), the switch left for the first out of order.
    void in_order() {
        out_ << "    /* In declaration order first. */\n";
        for (const Entry &e : entries_) {
            if (e.kind == EntryKind::group_member) continue;
            const std::string read = "if ((rc = tlvc_walk_next(&walk, &el)) != TLV_RC_OK) return tlvc_refuse_walk(call, level, rc, walk.limit, " + net_of(m_) + ");";
            if (e.array()) {
                out_ << "    for (;;) { /* " << e.member << " */\n"
                     << "        if (!have) {\n            if (i == n) break;\n            " << read << "\n"
                     << "            have = 1;\n        }\n"
                     << "        if (el.type != " << e.type << ") break;\n        {\n";
            } else {
                out_ << "    { /* " << e.member << " */\n"
                     << "        if (!have && i < n) {\n            " << read << "\n            have = 1;\n        }\n"
                     << "        if (have && el.type == " << e.type << ") {\n";
            }
            handle(e);
            out_ << "            ++i;\n            have = 0;\n        }\n    }\n";
        }
    }

    void store() {
        bool arrays = false, strict_used = false;
        for (const Entry &e : entries_) {
            arrays = arrays || e.array();
            strict_used = true;
        }
        // Small messages get a copy per mode (strict or not, counting or
        // not), so that no TLV tests a flag constant for the call.
        out_ << "\nstatic " << (specialised() ? "inline " : "") << "int32_t " << m_.c_name() << "_store_(" << st()
             << " *s, tlvc_walk *w, int32_t n, int level,\n"
             << "        tlvc_decode_call *call, int32_t *got, uint32_t *seen, int32_t *counts, const int strict) {\n"
             << "    tlvc_walk walk = *w; /* a copy of its own, which no store can touch */\n"
             << "    int skipped = 0;\n    int32_t i, rc;\n    tlvc_element el;\n";
        if (arrays) out_ << "    int32_t k;\n";
        for (const Entry &e : entries_)
            if (table_driven(m_, e)) {
                if (!by_type_direct(m_)) out_ << "    int32_t next = 0; /* the table-driven entry expected next */\n";
                break;
            }
        out_ << "    (void)level;\n    (void)rc;\n    (void)strict;\n    (void)got;\n    (void)seen;\n"
             ;
        if (specialised()) {
            out_ << "    int have = 0; /* el holds an element not yet stored */\n    i = 0;\n";
            in_order();
            out_ << "    for (; i < n; ++i) {\n"
                 << "        if (!have && (rc = tlvc_walk_next(&walk, &el)) != TLV_RC_OK)\n"
                 << "            return tlvc_refuse_walk(call, level, rc, walk.limit, " + net_of(m_) + ");\n"
                 << "        have = 0;\n";
        } else {
            out_ << "    for (i = 0; i < n; ++i) {\n"
                 << "        if ((rc = tlvc_walk_next(&walk, &el)) != TLV_RC_OK) return tlvc_refuse_walk(call, level, rc, walk.limit, " + net_of(m_) + ");\n";
        }
        out_ << "        switch (el.type) {\n";
        bool table = false;
        for (const Entry &e : entries_) {
            if (table_driven(m_, e)) table = true;
            else if (e.kind != EntryKind::group_member) store_entry(e);
        }
        out_ << "        default:\n";
        if (table)
            out_ << "            {\n                const int32_t at = "
                 << (by_type_direct(m_) ? "tlvc_find_plain_direct(" + by_type_name(m_) + ", " +
                                              std::to_string(by_type_length(m_)) + ", el.type);\n"
                                        : "tlvc_find_plain(" + table_name(m_) + ".entries, " +
                                              std::to_string(entries_.size()) + ", " + by_type_name(m_) + ", " +
                                              std::to_string(by_type_length(m_)) + ", el.type, &next);\n")
                 << "                if (at >= 0) {\n"
                 << "                    if ((rc = tlvc_store_plain(s, " << table_name(m_)
                 << ".entries, at, &el, strict, seen, counts)) != TLV_RC_OK)\n"
                 << "                        return tlvc_fault_plain(call, rc, el.value, el.length, " << table_name(m_)
                 << ".entries, at);\n"
                 << "                    break;\n                }\n            }\n";
        out_ << "            if ((call->flags & TLVU_CF_REPORT_UNKNOWN) != 0) {\n"
             << "                skipped = 1;\n                tlvc_note_skipped(call, level, el.value, " << net_of(m_) << ");\n            }\n"
             << "            break;\n        }\n    }\n"
             << "    *w = walk; /* where the elements ended: the strict exactness check reads it */\n"
             << "    return skipped ? TLV_RC_UNKNOWN_TYPE : TLV_RC_OK;\n}\n";
        (void)strict_used;
    }

    // Whether the store step is written once per mode of the call.
    bool specialised() const { return entries_.size() <= kSpecialisedEntries; }

    void decode_level() {
        const std::string n = m_.c_name();
        out_ << "\nint32_t " << internal_name(m_, "decode_level") << "(void **p, const uint8_t *array, tlvc_limit limit, int level,\n"
             << "        tlvc_decode_call *call, int64_t capacity, int32_t *size, int zero_fill,\n"
             << "        int32_t *counts) {\n"
             << "    /* Elements stored per array entry; the other entries received. */\n"
             << "    int32_t got[" << (array_entries() > 0 ? array_entries() : 1) << "] = {0};\n"
             << "    uint32_t seen[" << (entries_.size() + 31) / 32 << "] = {0};\n"
             << "    tlvc_walk w;\n    int32_t count, need = 0, rc;\n    " << st() << " *s;\n"
             << "    if (level > TLVU_MAX_NESTING) {\n        call->refused = 1;\n"
             << "        return tlvc_refuse_array(call, level, TLV_RC_ERROR, TLVU_DR_NESTING, 0, 0);\n    }\n"
             << "    tlvc_enter(call, level, array);\n"
             << "    if ((rc = tlvc_walk_start(&w, array, limit, " << net_of(m_) << ", &count)) != TLV_RC_OK)\n"
             << "        return tlvc_refuse_array(call, level, rc, TLVU_DR_TRUNCATED, 4, limit.bytes);\n"
             << "    if (count < 0) return tlvc_refuse_array(call, level, TLV_RC_BAD_PARAM, TLVU_DR_BAD_ARRAY, count, 0);\n"
             << "    if ((rc = " << internal_name(m_, "size_pass_level") << "(array, limit, level, call, &need)) != TLV_RC_OK) return rc;\n"
             << "    if (*p == NULL) {\n"
             << "        void *block;\n"
             << "        if (capacity >= 0 && need > capacity) /* over the caller's bound */\n"
             << "            return tlvc_refuse_array(call, level, TLV_RC_NO_MEMORY, TLVU_DR_CAPACITY, need, capacity);\n"
             << "        block = tlvu_malloc(TLVC_INT(uint32_t, need));\n"
             << "        if (block == NULL) return TLV_RC_NO_MEMORY;\n"
             << "        memset(block, 0, TLVC_INT(size_t, need));\n"
             << "        *p = block;\n"
             << "    } else {\n"
             << "        if (capacity >= 0 && need > capacity) /* too small */\n"
             << "            return tlvc_refuse_array(call, level, TLV_RC_NO_MEMORY, TLVU_DR_CAPACITY, need, capacity);\n"
             << "        if (zero_fill) memset(*p, 0, TLVC_INT(size_t, need));\n"
             << "    }\n"
             << "    if (size != NULL) *size = need;\n";
        if (!m_.init.empty()) out_ << "    " << m_.init << "(*p, need);\n";
        out_ << "    s = TLVC_CAST(" << st() << " *, *p);\n"
             ;
        const std::string args = "s, &w, count, level, call, got, seen, ";
        if (specialised())
            out_ << "    if ((call->flags & TLVU_CF_STRICT) != 0)\n"
                 << "        rc = " << n << "_store_(" << args << "counts, 1);\n"
                 << "    else if (counts != NULL)\n"
                 << "        rc = " << n << "_store_(" << args << "counts, 0);\n"
                 << "    else\n"
                 << "        rc = " << n << "_store_(" << args << "NULL, 0);\n";
        else
            out_ << "    rc = " << n << "_store_(" << args << "counts, (call->flags & TLVU_CF_STRICT) != 0);\n";
        out_ << "    if (rc != TLV_RC_OK && rc != TLV_RC_UNKNOWN_TYPE) /* a refusal the store step noted */\n"
             << "        rc = tlvc_fault_path(call, level, rc, " << names_ref() << ", " << net_of(m_) << ");\n"
             << "    /* Strictly, a nested value holds its elements and nothing more. */\n"
             << "    if ((rc == TLV_RC_OK || rc == TLV_RC_UNKNOWN_TYPE) && level > 0 &&\n"
             << "        (call->flags & TLVU_CF_STRICT) != 0 && w.total != limit.bytes)\n"
             << "        rc = tlvc_refuse_array(call, level, TLV_RC_ERROR, TLVU_DR_EXTRA_BYTES,\n"
             << "            TLVC_INT(int64_t, limit.bytes) - TLVC_INT(int64_t, w.total), TLVC_INT(int64_t, w.total));\n";
        for (const Entry &e : entries_)
            if (e.array()) out_ << "    s->" << count_member(e) << " = got[" << array_slot(e) << "];\n";
        out_ << "    return rc;\n}\n";
    }

    void exported() {
        const std::string n = m_.c_name(), entries = upper() + "_ENTRIES";
        const std::string level = internal_name(m_, "decode_level");
        const std::string into_args = "s, capacity, array, alloc, flags, counts";
        const std::string owned_args = "s, size, array, alloc, flags, counts";
        out_ << "\nint32_t " << n << "_decoded_size(int32_t *size, const void *array, int32_t alloc) {\n"
             << "    tlvc_decode_call call = {0, 0, 0, NULL};\n"
             << "    if (size == NULL || array == NULL) return TLV_RC_BAD_PARAM;\n"
             << "    return " << internal_name(m_, "size_pass_level") << "(TLVC_CAST(const uint8_t *, array), tlvc_limit_of_alloc(alloc), 0, "
             << "&call, size);\n}\n"
             // The decode into the caller's memory, with or without a trail.
             << "\nstatic int32_t " << n << "_decode_into_(" << st()
             << " *s, int32_t capacity, const void *array, int32_t alloc,\n"
             << "        uint32_t flags, int32_t *counts, tlvc_trail *trail) {\n"
             << "    tlvc_decode_call call = {0, 0, 0, NULL};\n    void *p = s;\n"
             << "    if (counts != NULL) memset(counts, 0, sizeof(int32_t) * " << entries << ");\n"
             << "    if (s == NULL || array == NULL || capacity < 0) return TLV_RC_BAD_PARAM;\n"
             << "    call.flags = flags;\n    call.trail = trail;\n"
             << "    return " << level << "(&p, TLVC_CAST(const uint8_t *, array), tlvc_limit_of_alloc(alloc), 0, "
             << "&call,\n            capacity, NULL, (flags & TLVU_CF_STRICT) != 0, counts);\n}\n"
             // The decode into library memory (max_size -1: any size).
             << "\nstatic int32_t " << n << "_decode_owned_(" << st()
             << " **s, int32_t *size, const void *array, int32_t alloc,\n"
             << "        uint32_t flags, int32_t *counts, int32_t max_size, tlvc_trail *trail) {\n"
             << "    tlvc_decode_call call = {0, 0, 0, NULL};\n    void *p = NULL;\n    int32_t rc;\n"
             << "    if (counts != NULL) memset(counts, 0, sizeof(int32_t) * " << entries << ");\n"
             << "    if (s == NULL || size == NULL || array == NULL) return TLV_RC_BAD_PARAM;\n"
             << "    call.flags = flags;\n    call.trail = trail;\n    *size = 0;\n"
             << "    rc = " << level << "(&p, TLVC_CAST(const uint8_t *, array), tlvc_limit_of_alloc(alloc), 0, "
             << "&call,\n            max_size, size, 0, counts);\n"
             << "    *s = TLVC_CAST(" << st() << " *, p);\n    return rc;\n}\n"
             << "\nint32_t " << n << "_decode(" << st()
             << " *s, int32_t capacity, const void *array, int32_t alloc, uint32_t flags,\n"
             << "        int32_t *counts) {\n"
             << "    return " << n << "_decode_into_(" << into_args << ", NULL);\n}\n"
             << "\nint32_t " << n << "_decode_alloc(" << st()
             << " **s, int32_t *size, const void *array, int32_t alloc, uint32_t flags,\n"
             << "        int32_t *counts) {\n"
             << "    return " << n << "_decode_owned_(" << owned_args << ", -1, NULL);\n}\n"
             << "\nint32_t " << n << "_decode_alloc_bounded(" << st()
             << " **s, int32_t *size, const void *array, int32_t alloc,\n"
             << "        uint32_t flags, int32_t *counts, int32_t max_size) {\n"
             << "    if (max_size < 0) {\n"
             << "        if (counts != NULL) memset(counts, 0, sizeof(int32_t) * " << entries << ");\n"
             << "        return TLV_RC_BAD_PARAM;\n    }\n"
             << "    return " << n << "_decode_owned_(" << owned_args << ", max_size, NULL);\n}\n"
             << "\nint32_t " << n << "_decode_report(" << st()
             << " *s, int32_t capacity, const void *array, int32_t alloc,\n"
             << "        uint32_t flags, int32_t *counts, tlvu_decode_report *report) {\n"
             << "    tlvc_trail trail;\n"
             << "    if (report == NULL) return " << n << "_decode_into_(" << into_args << ", NULL);\n"
             << "    tlvc_trail_start(&trail, array, report);\n"
             << "    return tlvc_trail_finish(&trail, " << n << "_decode_into_(" << into_args << ", &trail));\n}\n"
             << "\nint32_t " << n << "_decode_alloc_report(" << st()
             << " **s, int32_t *size, const void *array, int32_t alloc,\n"
             << "        uint32_t flags, int32_t *counts, int32_t max_size, tlvu_decode_report *report) {\n"
             << "    tlvc_trail trail;\n"
             << "    if (max_size < 0) max_size = -1;\n"
             << "    if (report == NULL) return " << n << "_decode_owned_(" << owned_args << ", max_size, NULL);\n"
             << "    tlvc_trail_start(&trail, array, report);\n"
             << "    return tlvc_trail_finish(&trail, " << n << "_decode_owned_(" << owned_args
             << ", max_size, &trail));\n}\n";
    }

    // The count members, which an engine decode (tlv::table<T>) leaves
    // alone: filled afterwards from the array decoded, at every level, as
    // the decode placed the elements.
    void counts() {
        if (!has_count_members(m_)) return;
        const std::string n = m_.c_name();
        out_ << "\nvoid " << internal_name(m_, "counts_level") << "(" << st()
             << " *s, const uint8_t *array, tlvc_limit limit, int level) {\n"
             << "    int32_t got[" << (array_entries() > 0 ? array_entries() : 1) << "] = {0};\n"
             << "    tlvc_walk w;\n    tlvc_element el;\n    int32_t n, i, k;\n    (void)got;\n    (void)k;\n"
             << "    if (level > TLVU_MAX_NESTING || tlvc_walk_start(&w, array, limit, " << net_of(m_)
             << ", &n) != TLV_RC_OK) return;\n"
             << "    for (i = 0; i < n && tlvc_walk_next(&w, &el) == TLV_RC_OK; ++i) {\n"
             << "        switch (el.type) {\n";
        for (const Entry &e : entries_) {
            const bool nested = e.kind == EntryKind::nested && has_count_members(*e.message());
            if (!e.array() && !nested) continue;
            const std::string got = "got[" + std::to_string(array_slot(e)) + "]";
            out_ << "        case " << e.type << ": /* " << e.member << " */\n";
            if (e.repeat == Repeat::fixed)
                out_ << "            if (" << got << " >= " << element_capacity(e) << ") break;\n";
            if (e.array()) out_ << "            k = " << got << "++;\n";
            if (nested)
                out_ << "            " << internal_name(*e.message(), "counts_level") << "(" << element_ptr(m_, e, Access::write)
                     << ", el.value,\n                tlvc_limit_of(el.length), level + 1);\n";
            out_ << "            break;\n";
        }
        out_ << "        default:\n            break;\n        }\n    }\n";
        for (const Entry &e : entries_)
            if (e.array()) out_ << "    s->" << count_member(e) << " = got[" << array_slot(e) << "];\n";
        out_ << "}\n"
             << "\nvoid " << n << "_fill_counts(void *s, const void *array, int32_t alloc) {\n"
             << "    " << internal_name(m_, "counts_level") << "(TLVC_CAST(" << st() << " *, s), TLVC_CAST(const uint8_t *, array),\n"
             << "        tlvc_limit_of_alloc(alloc), 0);\n}\n";
    }

    std::ostringstream &out_;
    const Message &m_;
    std::vector<Entry> entries_;
};

}  // namespace

std::string generate_decoders(const schema::SchemaFile &file) {
    std::ostringstream out;
    out << "\n/* ---- decoding ---- */\n";
    for (const schema::Message *m : declaration_order(file)) DecoderWriter(out, *m).run();
    return out.str();
}

}  // namespace tlv::tlvc
