// SPDX-License-Identifier: MIT
// The compiled encoders: per message the size calculation, the encoding of
// one nesting level, a nested value's TLV (built in place when it fits, as
// the engine builds it), the tree test, and the two exported encodings.
// Each entry becomes the engine's steps for its kind, in table order.
#include <algorithm>
#include <functional>

#include "access.hpp"
#include "generate.hpp"

namespace tlv::tlvc {

using schema::Repeat;

namespace {


// Prints the C text that encodes one message: its size calculation, its elements at one nesting
// level, its use as a nested value, and the exported calls. In the printed code an exported call
// enters the level encoding at level 0, and each nested entry goes through the held message's nest
// function, which sizes the value, encodes it one level deeper and then adds its TLV. A message
// marked `direct` first tries to write everything after a single test of the room, and falls back
// to element by element. The size and the encoding walk the entries in the same order and must
// apply the same refusals, as buffers are allocated from the size alone. `refused` is a flag
// shared by all levels of a call.
class EncoderWriter {
public:
    EncoderWriter(Printer &p, const FilePlan &plan, const MessagePlan &m)
        : p_(p), plan_(plan), mp_(m), m_(*m.message), entries_(m.entries) {}

    // The direct writer is printed before the level encoding that calls it. by_type() prints an
    // index that only the decoder's table lookup reads, and C needs it declared ahead of that use.
    void run() {
        by_type();
        size_level();
        if (mp_.direct) write();
        encode_level();
        nest();
        grows();
        exported();
    }

private:
    const MessagePlan &sub(const Entry &e) const { return plan_.of(*e.message()); }
    std::string net() const { return c_flag(mp_.network); }

    // The refusal of a fixed array whose count member it cannot send, before
    // its first element; `refuse` is the statement that refuses.
    void count_test(const Entry &e, const char *refuse) {
        // A null `refuse` means that the counts were tested earlier. The printed text needs a
        // `refused` pointer in scope, which the direct writer does not have.
        if (e.repeat != Repeat::fixed || refuse == nullptr) return;
        p_.print("if ($refused$) {\n"
                 "    *refused = 1; /* a count it cannot send */\n"
                 "    $refuse$\n"
                 "}\n",
                 {{"refused", count_refused(e)}, {"refuse", refuse}});
    }

    // The loop over an array entry's elements; `body` prints at the depth
    // of the loop's body and uses `k` and `elem`.  `on_overflow` refuses a
    // variable array's element that lies out of reach, `on_bad_count` a
    // fixed array's count member that cannot be sent (null: tested
    // already).
    void loop(const Entry &e, const char *on_overflow, const char *on_bad_count, const std::function<void()> &body) {
        // The count is tested once, before the loop, so a refused array gives no elements at all.
        // In the loop a count of zero or less simply runs no rounds.
        count_test(e, on_bad_count);
        p_.print("{\n");
        {
            Printer::Block block(p_);
            p_.print("const int32_t count = $count$;\n"
                     "for (int32_t k = 0; k < count; ++k) {\n",
                     {{"count", element_count(e)}});
            Printer::Block in_loop(p_);
            // Stands before the line that forms the pointer, so the address of an element out of
            // reach is never computed.
            if (e.repeat == Repeat::variable && on_overflow != nullptr)
                p_.print("if (!tlvc_offset_fits($offset$, k, $size$)) $overflow$\n",
                         {{"offset", element_offset(m_, e)}, {"size", element_size(m_, e)}, {"overflow", on_overflow}});
            // There is no space between the type and `elem`, so the text of element_type() must
            // bring its own.
            p_.print("$type$elem = $ptr$;\n", {{"type", element_type(e, Access::read)},
                                                 {"ptr", element_ptr(m_, e, Access::read)}});
            body();
        }
        p_.print("    }\n}\n");
    }

    // ---- the table-driven entries of a large message ----
    // The table-driven entries from entries_[i] on that follow each other.
    size_t run_length(size_t i) const {
        // Gives 0 if the entry at `i` is not driven by the table, which callers use as their test.
        // Otherwise they handle `n` entries at once and add n - 1 to `i`, leaving the last step to
        // their loop: with i = 2 and n = 3 the next entry looked at is 5.
        size_t n = 0;
        while (i + n < entries_.size() && entries_[i + n].by_table) ++n;
        return n;
    }
    // `n` must be at least 1, as the last member is read at i + n - 1. The table is addressed by
    // position in the entry list, so its rows must stand in that same order.
    Printer::Vars run_vars(size_t i, size_t n) const {
        return {{"first", entries_[i].member},
                {"last", entries_[i + n - 1].member},
                {"args", "s, " + mp_.table_name + ".entries + " + std::to_string(i) + ", " + std::to_string(n)},
                {"net", net()}};
    }

    // Their indexes in the table, by increasing type, for the decoder.
    void by_type() {
        if (!mp_.table_driven) return;
        std::vector<const Entry *> table;
        for (const Entry &e : entries_)
            if (e.by_table) table.push_back(&e);
        std::vector<std::string> items;
        if (mp_.by_type_direct) {
            // The index is read directly by type, so the gaps need a marker and the length must
            // exceed the largest type. Types 1 and 3 at the indexes 0 and 1, with a length of 4,
            // give no entry, 0, no entry, 1.
            items.assign(mp_.by_type_length, "TLVC_NO_ENTRY");
            for (const Entry *e : table) items[e->type] = std::to_string(e->index);
            p_.print("\n/* The entries of $name$ decoded through the table, by type. */\n", {{"name", m_.name}});
        } else {
            // Sorted by type for the lookup, but the items printed are still table indexes. Types
            // 9 and 4 at the indexes 0 and 1 give 1, 0.
            std::stable_sort(table.begin(), table.end(), [](const Entry *a, const Entry *b) { return a->type < b->type; });
            for (const Entry *e : table) items.push_back(std::to_string(e->index));
            p_.print("\n/* The entries of $name$ decoded through the table, by increasing type. */\n",
                     {{"name", m_.name}});
        }
        p_.print("static const uint16_t $index$[$n$] = {", {{"index", mp_.by_type_name}, {"n", std::to_string(items.size())}});
        for (size_t i = 0; i < items.size(); ++i)
            p_.print(i % 16 == 0 ? "\n    $item$," : " $item$,", {{"item", items[i]}});
        p_.print("\n};\n");
    }

    // ---- sizes ----
    // Adds one element's TLV to `size`; `looped`: in an array's loop.
    void size_of_element(const Entry &e, bool looped) {
        // In a loop the element's address is already in `elem`. Elsewhere the pointer text is
        // printed in full.
        const std::string ptr = looped ? "elem" : element_ptr(m_, e, Access::read);
        switch (e.kind) {
        case EntryKind::plain: p_.print("size += tlvc_element_size($size$);\n", {{"size", element_size(m_, e)}}); break;
        case EntryKind::string:
            p_.print("size += tlvc_element_size(tlvc_string_length($ptr$, $size$));\n",
                     {{"ptr", ptr}, {"size", element_size(m_, e)}});
            break;
        case EntryKind::user:  // outside an array the callbacks receive the structure
            p_.print("size += tlvc_user_size($length$, $ptr$);\n",
                     {{"length", e.field->callbacks.length}, {"ptr", e.array() ? ptr : "s"}});
            break;
        case EntryKind::nested: {
            p_.print("{\n");
            p_.indent();
            // A negative size from the held message is a refusal and goes up unchanged. The braces
            // keep `n` local, so that several nested entries can follow each other in one
            // function.
            p_.print("const int64_t n = $level$($ptr$, level + 1, refused);\n"
                     "if (n < 0) return -1;\n"
                     "size += tlvc_element_size(n);\n",
                     {{"level", sub(e).size_level.name}, {"ptr", ptr}});
            p_.outdent();
            p_.print("}\n");
            break;
        }
        default: break;
        }
    }

    void size_level() { print_definition(p_, mp_.size_level, [&] { size_level_body(); }); }

    void size_level_body() {
        // The constant takes the place of the recursion that would have met the nesting limit, so
        // the limit is tested here for the deepest level. With a depth of 2, a call at level 1 is
        // refused if 3 is above the maximum.
        if (mp_.fixed_size) {
            // Known now; refused where a level of its nesting would be too deep.
            p_.print("(void)s;\n"
                     "if (level + $depth$ > TLVU_MAX_NESTING) {\n"
                     "    *refused = 1;\n"
                     "    return -1;\n"
                     "}\n"
                     "return $size$; /* a fixed size */\n",
                     {{"depth", std::to_string(mp_.depth)}, {"size", std::to_string(*mp_.fixed_size)}});
            return;
        }
        // The 4 bytes are the number of elements that stands before the first TLV, so a message
        // without elements still has a size of 4.
        p_.print("int64_t size = 4;\n"
                 "if (level > TLVU_MAX_NESTING) {\n"
                 "    *refused = 1;\n"
                 "    return -1;\n"
                 "}\n");
        for (const Entry &e : entries_) {
            p_.print("/* $member$ */\n", {{"member", e.member}});
            // The head's TLV holds all members of its group, and counting a member here would
            // count it twice.
            if (e.kind == EntryKind::group_member) continue;
            if (e.kind == EntryKind::group_head) {
                p_.print("size += tlvc_element_size($length$);\n", {{"length", group_length(m_, *e.group)}});
            } else if (!e.array()) {
                size_of_element(e, false);
            } else if (e.kind == EntryKind::plain) {
                // Plain elements all have the same size, so one multiplication replaces the loop.
                // The count is widened to 64 bits before it is multiplied.
                count_test(e, "return -1;");
                p_.print("size += TLVC_INT(int64_t, $count$) * tlvc_element_size($size$);\n",
                         {{"count", element_count(e)}, {"size", element_size(m_, e)}});
            } else {
                // A tree is refused before its elements are sized, as the
                // encoder refuses it: else the slots it shares are sized
                // once for every path to them.
                loop(e, "return -1;", "return -1;", [&] {
                    // The last element is left out of the test, as nothing follows it that its
                    // growth could cover. With a count of 3, the elements 0 and 1 are tested and 2
                    // may grow.
                    if (e.trailing())
                        p_.print("if (k + 1 < count && $grows$(elem, level + 1)) {\n"
                                 "    *refused = 1; /* a tree: its growth would lie where the next element is */\n"
                                 "    return -1;\n"
                                 "}\n",
                                 {{"grows", sub(e).grows_level.name}});
                    size_of_element(e, true);
                });
            }
        }
        p_.print("return size;\n");
    }

    // ---- encoding ----
    std::string put_element(const Entry &e) {
        // Returns a C expression that yields a status, which the caller wraps in its own test.
        // Groups are not handled here but by group().
        const std::string ptr = e.array() ? "elem" : element_ptr(m_, e, Access::read), t = std::to_string(e.type);
        switch (e.kind) {
        case EntryKind::plain:
            return "tlvc_put(o, " + t + ", " + ptr + ", " + element_size(m_, e) + ", " + c_flag(e.endian) + ")";
        case EntryKind::string: return "tlvc_put_string(o, " + t + ", " + ptr + ", " + element_size(m_, e) + ")";
        case EntryKind::user:
            return "tlvc_put_user(o, " + t + ", " + e.field->callbacks.to_tlv + ", " + (e.array() ? ptr : "s") +
                   ", " + c_flag(e.endian) + ")";
        // `level` is passed as it is, because the nest function adds the step into the held
        // message itself.
        case EntryKind::nested: return sub(e).nest.name + "(o, " + t + ", " + ptr + ", level, refused)";
        default: return "";
        }
    }

    // Copies a group's members to `v`, one after the other.
    void group_members(const Entry &head) {
        const Group &g = *head.group;
        // Each member is copied with its own sizeof and `v` moves on by the same amount, so
        // padding between members is never sent. The caller provides `v`, which points behind the
        // last member afterwards.
        for (const Field &f : g.members)
            p_.print("tlvc_copy(v, TLVC_CAST(const uint8_t *, &$mem$), TLVC_INT(int32_t, sizeof $mem$), $swap$);\n"
                     "v += sizeof $mem$;\n",
                     {{"mem", "s->" + g.name + "." + f.name}, {"swap", c_flag(head.endian)}});
    }

    void group(const Entry &head) {
        // `v` can be null although the status is OK, and then there is nowhere to copy to. The TLV
        // has been accounted for by tlvc_open all the same.
        p_.print("{\n"
                 "    uint8_t *v;\n"
                 "    if ((rc = tlvc_open(o, $type$, $length$, &v)) != TLV_RC_OK) return rc;\n"
                 "    if (v != NULL) {\n",
                 {{"type", std::to_string(head.type)}, {"length", group_length(m_, *head.group)}});
        p_.indent();
        p_.indent();
        group_members(head);
        p_.outdent();
        p_.outdent();
        p_.print("    }\n}\n");
    }

    // ---- direct writing: every value's size is known, the room tested once ----
    void write_element(const Entry &e, const std::string &ptr) {
        const std::string t = std::to_string(e.type);
        if (e.kind == EntryKind::plain) {
            p_.print("at = tlvc_write_plain(at, $type$, $ptr$, $size$, $net$, $swap$);\n",
                     {{"type", t}, {"ptr", ptr}, {"size", element_size(m_, e)}, {"net", net()}, {"swap", c_flag(e.endian)}});
            return;
        }
        // Anything not plain is taken for a nested message with a fixed size, which is
        // dereferenced here. The header's length is that fixed size, which includes the 4 bytes of
        // the element count written next. The header follows the outer message's byte order and
        // the count the held one's.
        const MessagePlan &held = sub(e);
        p_.print("at = tlvc_write_header(at, $type$, $size$, $net$);\n"
                 "tlvc_put32(at, $elements$, $held_net$);\n"
                 "at = $write$($ptr$, at + 4);\n",
                 {{"type", t},
                  {"size", std::to_string(*held.fixed_size)},
                  {"net", net()},
                  {"elements", std::to_string(held.fixed_elements)},
                  {"held_net", c_flag(held.network)},
                  {"write", held.write.name},
                  {"ptr", ptr}});
    }

    void write() {
        // The printed function tests nothing, so it may run only after the test that direct_path()
        // prints, or from the writer of an outer message covered by such a test.
        print_definition(p_, mp_.write, [&] { write_body(); },
                         "/* Writes the elements of one level at `at`, whose room has been tested. */\n");
    }

    void write_body() {
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry &e = entries_[i];
            if (const size_t n = run_length(i)) {
                p_.print("/* $first$ to $last$ */\n"
                         "at = tlvc_write_plains(at, $args$, $net$);\n",
                         run_vars(i, n));
                i += n - 1;
                continue;
            }
            p_.print("/* $member$: type $type$ */\n", {{"member", e.member}, {"type", std::to_string(e.type)}});
            if (e.kind == EntryKind::group_member) continue;
            if (e.kind == EntryKind::group_head) {
                p_.print("{\n"
                         "    uint8_t *v = tlvc_write_header(at, $type$, $length$, $net$);\n",
                         {{"type", std::to_string(e.type)}, {"length", group_length(m_, *e.group)}, {"net", net()}});
                {
                    Printer::Block block(p_);
                    group_members(e);
                    // The members moved `v` to the end of the value, where the next TLV starts.
                    p_.print("at = v;\n");
                }
                p_.print("}\n");
            } else if (!e.array()) {
                write_element(e, element_ptr(m_, e, Access::read));
            } else {
                // Both refusals are null because direct_path() has tested the counts and offsets
                // before the first byte is written.
                loop(e, nullptr, nullptr, [&] { write_element(e, "elem"); });
            }
        }
        p_.print("return at;\n");
    }

    // The test before writing directly: the nesting allowed, every variable
    // array's elements addressable, and room for all.
    void direct_path() {
        // The condition and the sums are collected as text while the counts are printed as
        // constants ahead of the `if`. No array to write to means that only a measure is wanted,
        // which the general path does.
        std::string fits = "o->array != NULL";
        if (mp_.depth > 0) fits += " && level + " + std::to_string(mp_.depth) + " <= TLVU_MAX_NESTING";
        uint64_t fixed_bytes = 0, fixed_elements = 0;
        std::string bytes, elements;
        for (const Entry &e : entries_) {
            if (e.kind == EntryKind::group_member) continue;
            // Both optionals are dereferenced untested, so each entry of a direct message must
            // have a value size known in advance.
            const uint64_t v = e.kind == EntryKind::nested ? *sub(e).fixed_size : *value_bytes(e);
            if (e.repeat == Repeat::one) {
                // Each TLV takes a header of 4 bytes and its value. Two single members of 4 bytes
                // and a variable array of 2-byte values at index 5 give 16 + c5 * 6 bytes and 2 +
                // c5 elements.
                fixed_bytes += 4 + v;
                ++fixed_elements;
                continue;
            }
            const std::string c = "c" + std::to_string(e.index);
            p_.print("const int32_t $c$ = $count$;\n", {{"c", c}, {"count", element_count(e)}});
            // For a variable array it is enough to test the last element, at the count less one,
            // since the others lie before it. An empty array has no last element and passes at
            // once.
            if (e.repeat == Repeat::fixed)  // a count it cannot send is refused below
                fits += "\n        && " + c + " >= 0 && " + c + " <= " + element_capacity(e);
            else
                fits += "\n        && (" + c + " == 0 || tlvc_offset_fits(" + element_offset(m_, e) + ", " + c +
                        " - 1, " + element_size(m_, e) + "))";
            bytes += " + TLVC_INT(int64_t, " + c + ") * " + std::to_string(4 + v);
            elements += " + TLVC_INT(uint32_t, " + c + ")";
        }
        // The sum is made in 64 bits so that it cannot wrap before it is compared with the
        // capacity. If anything fails, nothing has been written or advanced, so the general path
        // starts from the same state and finds the exact status. The writer's result is not
        // needed, as the bytes are known.
        p_.print("if ($fits$) {\n"
                 "    const int64_t bytes = $fixed_bytes$$bytes$;\n"
                 "    if (TLVC_INT(int64_t, o->used) + bytes <= o->capacity) {\n"
                 "        (void)$write$(s, o->array + o->used);\n"
                 "        tlvc_out_advance(o, $fixed_elements$u$elements$, bytes);\n"
                 "        return TLV_RC_OK;\n"
                 "    }\n"
                 "}\n"
                 "/* Too little room, or a value refused: element by element, as the engine. */\n",
                 {{"fits", fits},
                  {"fixed_bytes", std::to_string(fixed_bytes)},
                  {"bytes", bytes},
                  {"write", mp_.write.name},
                  {"fixed_elements", std::to_string(fixed_elements)},
                  {"elements", elements}});
    }

    void encode_level() { print_definition(p_, mp_.encode_level, [&] { encode_level_body(); }); }

    void encode_level_body() {
        p_.print("int32_t rc;\n"
                 "if (level > TLVU_MAX_NESTING) {\n"
                 "    *refused = 1;\n"
                 "    return TLV_RC_ERROR;\n"
                 "}\n");
        if (mp_.direct) direct_path();
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry &e = entries_[i];
            if (const size_t n = run_length(i)) {
                p_.print("/* $first$ to $last$ */\n"
                         "if ((rc = tlvc_put_plains(o, $args$)) != TLV_RC_OK) return rc;\n",
                         run_vars(i, n));
                i += n - 1;
                continue;
            }
            p_.print("/* $member$: type $type$ */\n", {{"member", e.member}, {"type", std::to_string(e.type)}});
            if (e.kind == EntryKind::group_member) continue;
            if (e.kind == EntryKind::group_head) {
                group(e);
            } else if (!e.array()) {
                p_.print("if ((rc = $put$) != TLV_RC_OK) return rc;\n", {{"put", put_element(e)}});
            } else {
                // The two refusals differ on purpose for the caller: an element out of reach gives
                // TLV_RC_BAD_PARAM, while a bad count gives TLV_RC_ERROR and also sets *refused.
                loop(e, "return TLV_RC_BAD_PARAM;", "return TLV_RC_ERROR;", [&] {
                    if (e.trailing())
                        p_.print("if (k + 1 < count && $grows$(elem, level + 1))\n"
                                 "    return TLV_RC_ERROR; /* a tree: its growth would lie where the next element is */\n",
                                 {{"grows", sub(e).grows_level.name}});
                    p_.print("if ((rc = $put$) != TLV_RC_OK) return rc;\n", {{"put", put_element(e)}});
                });
            }
        }
        p_.print("return TLV_RC_OK;\n");
    }

    // A nested value: built in place when the engine would build it in
    // place; otherwise measured (the engine encodes it into a buffer of its
    // own first, whose status comes before the append's).
    void nest() {
        p_.print("\n");
        p_.raw(mp_.nest.definition());
        // The order matters. The value is sized, then encoded, and only then does tlvc_open add
        // its TLV to the outer message, so a failure inside leaves no header behind. Without room
        // the inner encoding runs with a null array, just for its status. A refusal found while
        // sizing is returned before the size is looked at, since the size is then -1.
        p_.print("    const int64_t size = $size_level$(s, level + 1, refused);\n"
                 "    tlvc_out inner;\n"
                 "    uint8_t *value;\n"
                 "    int32_t rc;\n"
                 "    if (*refused) return TLV_RC_ERROR;\n"
                 "    if (tlvc_nested_fits(o, size)) {\n"
                 "        tlvc_out_start(&inner, tlvc_nested_place(o, size), TLVC_INT(int32_t, size), $net$, 1);\n"
                 "    } else {\n"
                 "        if (size < 0 || size > INT32_MAX) return TLV_RC_BAD_PARAM;\n"
                 "        tlvc_out_start(&inner, NULL, TLVC_INT(int32_t, size), $net$, 1);\n"
                 "    }\n"
                 "    rc = tlvc_out_end(&inner, $encode_level$(s, &inner, level + 1, refused));\n"
                 "    if (rc != TLV_RC_OK) return rc;\n"
                 "    return tlvc_open(o, type, size, &value);\n"
                 "}\n",
                 {{"size_level", mp_.size_level.name}, {"encode_level", mp_.encode_level.name}, {"net", net()}});
    }

    // Whether the structure has elements of its own: a variable array with
    // elements, here or in a nested structure.
    void grows() { print_definition(p_, mp_.grows_level, [&] { grows_body(); }); }

    void grows_body() {
        // Too deep a level counts as not growing. This ends the recursion and leaves the refusal
        // to the size calculation or the encoding, which test the level themselves.
        p_.print("if (level > TLVU_MAX_NESTING) return 0;\n");
        bool any = false;
        for (const Entry &e : entries_) {
            if (e.repeat == Repeat::variable) {
                // The first count above zero settles the answer. Empty variable arrays take no
                // room behind the structure and do not count as growth.
                p_.print("if (s->$count$ > 0) return 1;\n", {{"count", count_member(e)}});
                any = true;
            } else if (e.kind == EntryKind::nested && e.repeat == Repeat::one) {
                p_.print("if ($grows$(&s->$member$, level + 1)) return 1;\n",
                         {{"grows", sub(e).grows_level.name}, {"member", e.member}});
                any = true;
            }
        }
        // Without any test printed the parameter would be unused.
        if (!any) p_.print("(void)s;\n");
        p_.print("return 0;\n");
    }

    void exported() {
        const Printer::Vars vars{{"size_level", mp_.size_level.name},
                                 {"encode_level", mp_.encode_level.name},
                                 {"net", net()}};
        p_.print("\n");
        p_.raw(mp_.encoded_size.definition());
        // One result, -1, covers a null structure, a refusal and a size that does not fit 32 bits.
        p_.print("    int refused = 0;\n"
                 "    int64_t size;\n"
                 "    if (s == NULL) return -1;\n"
                 "    size = $size_level$(s, 0, &refused);\n"
                 "    return size < 0 || size > INT32_MAX ? -1 : TLVC_INT(int32_t, size);\n"
                 "}\n",
                 vars);
        p_.print("\n");
        p_.raw(mp_.encode.definition());
        // The buffer must hold at least the 4 bytes of the element count. After that test
        // *used_len is written whatever the status, so on failure it tells how far the encoding
        // got.
        p_.print("    tlvc_out o;\n"
                 "    int refused = 0;\n"
                 "    int32_t rc;\n"
                 "    if (s == NULL || buf == NULL || used_len == NULL || buf_len < 4) return TLV_RC_BAD_PARAM;\n"
                 "    tlvc_out_start(&o, TLVC_CAST(uint8_t *, buf), buf_len, $net$, 0);\n"
                 "    rc = tlvc_out_end(&o, $encode_level$(s, &o, 0, &refused));\n"
                 "    *used_len = o.used;\n"
                 "    return rc;\n"
                 "}\n",
                 vars);
        p_.print("\n");
        p_.raw(mp_.encode_alloc.definition());
        // The outputs are cleared before sizing, so an early failure leaves a null buffer.
        // `refused` is tested before the range, because both cases can show a negative size but
        // return different codes. The block is published only after the encoding succeeds. On
        // failure it is freed with the size it was allocated with, and *used_len still holds what
        // was used.
        p_.print("    tlvc_out o;\n"
                 "    int refused = 0;\n"
                 "    int64_t size;\n"
                 "    void *block;\n"
                 "    int32_t rc;\n"
                 "    if (s == NULL || buf == NULL || buf_len == NULL || used_len == NULL) return TLV_RC_BAD_PARAM;\n"
                 "    *buf = NULL;\n"
                 "    *buf_len = 0;\n"
                 "    size = $size_level$(s, 0, &refused);\n"
                 "    if (refused) return TLV_RC_ERROR;\n"
                 "    if (size < 0 || size > INT32_MAX) return TLV_RC_BAD_PARAM;\n"
                 "    block = tlvu_malloc(TLVC_INT(uint32_t, size));\n"
                 "    if (block == NULL) return TLV_RC_NO_MEMORY;\n"
                 "    memset(block, 0, TLVC_INT(size_t, size));\n"
                 "    tlvc_out_start(&o, TLVC_CAST(uint8_t *, block), TLVC_INT(int32_t, size), $net$, 1);\n"
                 "    rc = tlvc_out_end(&o, $encode_level$(s, &o, 0, &refused));\n"
                 "    *used_len = o.used;\n"
                 "    if (rc != TLV_RC_OK) {\n"
                 "        tlvu_free(block, TLVC_INT(uint32_t, size));\n"
                 "        *buf = NULL;\n"
                 "        *buf_len = 0;\n"
                 "        return rc;\n"
                 "    }\n"
                 "    *buf = block;\n"
                 "    *buf_len = TLVC_INT(int32_t, size);\n"
                 "    return TLV_RC_OK;\n"
                 "}\n",
                 vars);
    }

    Printer &p_;
    const FilePlan &plan_;
    const MessagePlan &mp_;
    const Message &m_;
    // Positions here are row numbers of the printed table, which run_vars() and by_type() rely on.
    const std::vector<Entry> &entries_;
};

}  // namespace

void print_encoders(Printer &p, const FilePlan &plan) {
    p.print("\n/* ---- encoding ---- */\n");
    // Messages are printed in the plan's order, each by a writer of its own that keeps no state
    // from the one before.
    for (const MessagePlan *m : plan.messages) EncoderWriter(p, plan, *m).run();
}

}  // namespace tlv::tlvc
