// SPDX-License-Identifier: MIT
// The compiled decoders: per message the size pass (limits, growth of the
// variable parts, the tree refusal), one level's decode (allocation or the
// caller's memory, init_fn, then each TLV stored by its entry's kind, with
// the strict checks) and the exported calls.  A switch on the TLV type
// takes the place of the engine's lookup.
#include "access.hpp"
#include "generate.hpp"

namespace tlv::tlvc {

using schema::Repeat;

namespace {


// Prints the C text that decodes one message, filling the $name$ slots of string templates from
// the message's plan. In the printed code an exported call sets up the call record and enters the
// level decode, which runs the size pass, obtains or checks the memory, and then runs the store
// step over the TLVs. A nested entry makes the store step call the level decode of the message it
// holds, one level deeper. The size pass recurses in the same way, so both must agree on what
// grows. The writer keeps nothing but references to the printer and the plan, and the text comes
// out in the order that run() sets.
class DecoderWriter {
public:
    // Everything is held by reference, so the printer, the file plan and the message plan must
    // outlive the writer. The message and its entries are reached through the message plan.
    DecoderWriter(Printer &p, const FilePlan &plan, const MessagePlan &m)
        : p_(p), plan_(plan), mp_(m), m_(*m.message), entries_(m.entries) {}

    void run() {
        // The names come first because the bodies printed after them take the address of that
        // static structure, and C wants it declared before its use.
        step_names();
        print_definition(p_, mp_.size_pass_level, [&] { size_pass(); });
        print_definition(p_, mp_.store, [&] { store(); });
        print_definition(p_, mp_.decode_level, [&] { decode_level(); });
        exported();
        // A held message is asked for its own `counts` flag in the same way, so the printed calls
        // go only to count functions that the plan asked for.
        if (mp_.counts) counts();
    }

private:
    // Valid only for an entry that holds a message, since the pointer is dereferenced untested.
    // Callers look at the entry's kind first.
    const MessagePlan &sub(const Entry &e) const { return plan_.of(*e.message()); }
    std::string net() const { return c_flag(mp_.network); }
    static std::string got(const Entry &e) { return "got[" + std::to_string(e.array_slot) + "]"; }
    // The level decode declares `got` even for a message without arrays, and C has no arrays of
    // length zero. With 3 array entries the text is "3", with none it is "1".
    std::string got_size() const { return std::to_string(mp_.array_entries > 0 ? mp_.array_entries : 1); }

    // ---- the names of a report's steps ----
    static std::string entry_name(const Entry &e) {
        // A group's head stands for the whole TLV and goes by the group's name. A member is
        // written as group, dot, field, so that equal field names in two groups stay apart.
        if (e.kind == EntryKind::group_head) return e.group->name;
        if (e.kind == EntryKind::group_member) return e.group->name + "." + e.field->name;
        return e.field->name;
    }

    void step_names() {
        const std::string list = internal_name(m_, "field_names");
        p_.print("\n/* The steps of a report, per entry: qualified at the top level. */\n"
                 "static const char *const $list$[] = {",
                 {{"list", list}});
        // One string is printed per entry, group members included, because refusals pass
        // Entry::index along with this table. Leaving an entry out would shift the names after it.
        // The first string and then each fourth one start a new line.
        for (size_t i = 0; i < entries_.size(); ++i)
            p_.print(i == 0 ? "\n    \"$step$\"" : i % 4 == 0 ? ",\n    \"$step$\"" : ", \"$step$\"",
                     {{"step", m_.name + "." + entry_name(entries_[i])}});
        // The last number is how many characters to drop for the unqualified name: the message's
        // name and the dot. For a message "Ping" with the entry "id" the string is "Ping.id" and
        // the number 5, which leaves "id".
        p_.print("};\n"
                 "static const tlvc_names $names$ = {$list$, $skip$};\n",
                 {{"names", mp_.step_names}, {"list", list}, {"skip", std::to_string(m_.name.size() + 1)}});
    }

    // The arguments that name an element of entry `e` in a refusal: its
    // value, its array's byte order and the names.  (The array each level
    // walks is noted in the trail as the level starts, so that the loops
    // keep nothing for a refusal.)
    std::string site(const Entry &e, const std::string &value = "el.value") const {
        // `value` is C text and not data. The tree refusal passes "grown" here, so that the report
        // points at the earlier element that grew and not at the one being read.
        return value + ", " + net() + ", &" + mp_.step_names + ", " + std::to_string(e.index);
    }
    // A failed walk to the next element, within `limit`.
    std::string walk_refusal(const char *limit) const {
        // The text relies on `call`, `level` and `rc` being in scope where it is printed. The
        // limit is an argument because the size pass has it as a parameter, while the store step
        // reads it from its own copy of the walk.
        return std::string("tlvc_refuse_walk(call, level, rc, ") + limit + ", " + net() + ")";
    }

    // ---- the size pass ----
    void nested_growth(const Entry &e) {
        const MessagePlan &held = sub(e);
        // The held structure's sizeof is already in `total`, either within the outer structure or
        // added as an array element, so only the excess is added. With a sizeof of 24 and an inner
        // size of 40, `total` rises by 16. A nesting or tree refusal ends the whole pass at once.
        p_.print("{\n"
                 "    int32_t inner = 0;\n"
                 "    rc = $size_pass$(el.value, tlvc_limit_of(el.length), level + 1, call, &inner);\n"
                 "    if (rc != TLV_RC_OK && (call->refused || call->tree_refused))\n"
                 "        return tlvc_wrap(call, level, rc, $site$);\n"
                 "    if (rc == TLV_RC_OK) {\n"
                 "        const int64_t growth = TLVC_INT(int64_t, inner) - TLVC_INT(int64_t, sizeof($st$));\n"
                 "        total += growth;\n",
                 {{"size_pass", held.size_pass_level.name}, {"st", held.struct_name}, {"site", site(e)}});
        // Remembers an element with variable parts of its own. One that did not grow leaves
        // `grown` alone, so more elements may follow it.
        if (e.trailing()) p_.print("        if (growth > 0) grown = el.value;\n");
        // Any other failure leaves the growth uncounted and the pass goes on. That holds because
        // the nested decode runs the same size pass on the same value before it stores, and so
        // stops there before it writes into room that was not counted.
        p_.print("    } else {\n"
                 "        tlvc_forget(call); /* its decode reports it */\n"
                 "    }\n"
                 "}\n");
    }

    // Whether the size pass must look at an entry's TLVs: it makes the
    // structure grow, or holds a message whose nesting may reach too deep.
    bool grows(const Entry &e) const {
        // Elements of a fixed array lie within the structure's sizeof and add nothing. Depth plays
        // no part in this test: size_pass() looks at the kind `nested` separately for that. The
        // kind is compared before sub() is called, which needs a message.
        return e.repeat == Repeat::variable || (e.kind == EntryKind::nested && sub(e).grows);
    }

    // Used where no element can change the size, so the walk serves only to find one that does not
    // fit the limit. Without a bound there is nothing to find and the printed code returns at
    // once. The caller must have set *size already.
    void simple_walk() {
        p_.print("if (!limit.bounded) return TLV_RC_OK;\n"
                 "for (i = 0; i < n; ++i)\n"
                 "    if ((rc = tlvc_walk_next(&w, &el)) != TLV_RC_OK) return $refuse$;\n"
                 "return TLV_RC_OK;\n",
                 {{"refuse", walk_refusal("limit")}});
    }

    // The printed pass puts the bytes needed into *size: the sizeof, plus each element of a
    // variable array, plus the growth of nested values. A 16-byte structure with three received
    // elements of 4 bytes needs 28. The three flags choose how much of a loop is printed.
    void size_pass() {
        bool growing = false, nested = false, trailing = false;
        for (const Entry &e : entries_) {
            growing = growing || grows(e);
            nested = nested || e.kind == EntryKind::nested;
            trailing = trailing || e.trailing();
        }
        const Printer::Vars vars{{"st", mp_.struct_name}, {"net", net()}, {"depth", std::to_string(mp_.depth)}};
        p_.print("tlvc_walk w;\n"
                 "tlvc_element el;\n"
                 "int32_t n, i, rc;\n"
                 "const $st$ *const s = NULL; /* only for the sizes of its members */\n"
                 "int64_t total = TLVC_INT(int64_t, sizeof($st$));\n",
                 vars);
        // Declared only when some entry reads it, as the C compiler would otherwise see an unused
        // variable.
        if (trailing)
            p_.print("const uint8_t *grown = NULL; /* the value of the last element that grew, one of the\n"
                     "                              * trailing array's */\n");
        // The level is tested before tlvc_enter, which therefore never sees a level above the
        // maximum. Setting `refused` tells the outer size passes to hand this failure up instead
        // of forgetting it. *size gets the plain sizeof before the walk starts, since the short
        // paths below return without touching it again.
        p_.print("(void)s;\n"
                 "if (level > TLVU_MAX_NESTING) {\n"
                 "    call->refused = 1;\n"
                 "    return tlvc_refuse_array(call, level, TLV_RC_ERROR, TLVU_DR_NESTING, 0, 0);\n"
                 "}\n"
                 "tlvc_enter(call, level, array);\n"
                 "*size = TLVC_INT(int32_t, total);\n"
                 "if ((rc = tlvc_walk_start(&w, array, limit, $net$, &n)) != TLV_RC_OK)\n"
                 "    return tlvc_refuse_array(call, level, rc, TLVU_DR_TRUNCATED, 4, limit.bytes);\n",
                 vars);
        if (!growing && !nested) {
            simple_walk();
            return;
        }
        // Messages that cannot grow matter to the size only where their
        // nesting would be refused.
        if (!growing) {
            // `depth` is how many levels the message can nest below itself. A message of depth 2
            // at level 1 reaches level 3 at most, and if that is allowed the short walk will do.
            // Both ways out of that walk return, so the loop printed next runs only where a
            // received value might go too deep.
            p_.print("if (level + $depth$ <= TLVU_MAX_NESTING) { /* nothing grows, nothing refused */\n", vars);
            {
                Printer::Block block(p_);
                simple_walk();
            }
            p_.print("}\n");
        }
        // A case that ends in `break` goes on to the range test below the switch, while the
        // default's `continue` skips it, as an element of any other type leaves the total
        // unchanged.
        p_.print("for (i = 0; i < n; ++i) {\n"
                 "    if ((rc = tlvc_walk_next(&w, &el)) != TLV_RC_OK) return $refuse$;\n"
                 "    switch (el.type) {\n",
                 {{"refuse", walk_refusal("limit")}});
        {
            Printer::Block in_loop(p_);
            for (const Entry &e : entries_) {
                if (!grows(e) && e.kind != EntryKind::nested) continue;
                p_.print("case $type$: /* $member$ */\n", {{"type", std::to_string(e.type)}, {"member", e.member}});
                Printer::Block in_case(p_);
                // The 1 is the step into the held message. At level 3, a held message of depth 1
                // may reach level 5. If that is allowed, the value need not be opened, and
                // otherwise the nested size pass finds out whether the deep levels are really
                // there.
                if (!grows(e))
                    p_.print("if (level + $depth$ <= TLVU_MAX_NESTING) break; /* its size is its sizeof */\n",
                             {{"depth", std::to_string(1 + sub(e).depth)}});
                // A variable part lies behind its own element, where the next element of the array
                // would start, so only the last one may grow. Whether an element is the last shows
                // only when another arrives, hence the test at the start of the case, before
                // anything is added for the new one.
                if (e.trailing())
                    p_.print("if (grown != NULL) { /* an element with elements of its own, not the last */\n"
                             "    call->tree_refused = 1;\n"
                             "    return tlvc_refuse(call, level, TLV_RC_ERROR, TLVU_DR_TREE, 0, 0, $site$);\n"
                             "}\n",
                             {{"site", site(e, "grown")}});
                // The element itself is counted first and its own growth after it. A nested
                // element with a sizeof of 24 and an inner size of 40 adds 24 and then 16.
                if (e.repeat == Repeat::variable) p_.print("total += $size$;\n", {{"size", element_size(m_, e)}});
                if (e.kind == EntryKind::nested) nested_growth(e);
                p_.print("break;\n");
            }
        }
        // The sum is kept in 64 bits and tested after every element that can change it, before it
        // is narrowed to the 32 bits of *size. Growth is a difference and may be negative, so the
        // lower bound is tested too.
        p_.print("    default:\n"
                 "        continue;\n"
                 "    }\n"
                 "    if (total < INT32_MIN || total > INT32_MAX)\n"
                 "        return tlvc_refuse_array(call, level, TLV_RC_BAD_PARAM, TLVU_DR_BAD_ARRAY, 0, 0);\n"
                 "    *size = TLVC_INT(int32_t, total);\n"
                 "}\n"
                 "return TLV_RC_OK;\n");
    }

    // ---- storing one TLV ----
    // The strict test of a value's bytes, and the refusal that reports it.
    std::string strict_value(const Entry &e) {
        // An empty text means that nothing is tested here, and handle() then prints no test. User
        // values are judged by their callback's status and nested ones by their own decode.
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
        // Only a plain value or a group's head may get here, since the group is dereferenced for
        // anything that is not plain. handle() sees to that by asking for a refusal only when
        // strict_value() gave a test.
        default:
            return "tlvc_fault(call, TLV_RC_ERROR, TLVU_DR_WRONG_LENGTH, el.length, " +
                   (e.kind == EntryKind::plain ? element_size(m_, e) : group_length(m_, *e.group)) +
                   ", el.value, " + idx + ")";
        }
    }
    // A refusal of the current element of entry `e` in the store step.
    static std::string fault(const Entry &e, const std::string &rc, const std::string &reason,
                             const std::string &length = "0", const std::string &expected = "0") {
        // `length` and `expected` are C text as well, and "0" stands where the refusal has no
        // lengths to report. The call yields the code the store step returns, and the level decode
        // then completes the report with tlvc_fault_path.
        return "tlvc_fault(call, " + rc + ", " + reason + ", " + length + ", " + expected + ", el.value, " +
               std::to_string(e.index) + ")";
    }

    // For an array entry the pointer text uses `k`, so the slot must have been taken before this
    // is printed. handle() does that.
    void store_value(const Entry &e) {
        const Printer::Vars vars{{"ptr", element_ptr(m_, e, Access::write)},
                                 {"size", element_size(m_, e)},
                                 {"swap", c_flag(e.endian)}};
        switch (e.kind) {
        case EntryKind::plain: p_.print("tlvc_store($ptr$, $size$, &el, $swap$);\n", vars); break;
        case EntryKind::string: p_.print("tlvc_store_string($ptr$, $size$, &el);\n", vars); break;
        // Outside an array the callback receives the whole structure, within one the element. Its
        // status counts only in strict mode; otherwise a failing callback does not stop the
        // decode.
        case EntryKind::user:
            p_.print("{\n"
                     "    const int32_t status = $from_tlv$($target$, el.value, el.length, $swap$);\n"
                     "    if (strict && status != TLV_RC_OK)\n"
                     "        return $fault$;\n"
                     "}\n",
                     {{"from_tlv", e.field->callbacks.from_tlv},
                      {"target", e.array() ? vars.at("ptr") : "s"},
                      {"swap", c_flag(e.endian)},
                      {"fault", fault(e, "status", "TLVU_DR_CALLBACK")}});
            break;
        // The target is never null, so the nested decode writes into memory this level already
        // has. The last arguments mean no capacity bound, no size wanted, no zero fill and no
        // counts: the outer size pass has counted this room, and counts belong to the top level.
        // An unknown type inside is remembered in `skipped` and the loop goes on, while any other
        // failure ends the decode.
        case EntryKind::nested:
            p_.print("{\n"
                     "    void *target = $ptr$;\n"
                     "    if ((rc = $decode$(&target, el.value, tlvc_limit_of(el.length), level + 1, call,\n"
                     "            -1, NULL, 0, NULL)) == TLV_RC_UNKNOWN_TYPE) {\n"
                     "        skipped = 1; /* the rest is decoded all the same */\n"
                     "        (void)tlvc_wrap(call, level, rc, $site$);\n"
                     "    } else if (rc != TLV_RC_OK) {\n"
                     "        return tlvc_wrap(call, level, rc, $site$);\n"
                     "    }\n"
                     "}\n",
                     {{"ptr", vars.at("ptr")}, {"decode", sub(e).decode_level.name}, {"site", site(e)}});
            break;
        case EntryKind::group_head: {
            const Group &g = *e.group;
            // Reads no more than the shorter of the value and the group. For a group of 8 bytes, a
            // value of 6 starts `remaining` at 6 and a value of 12 starts it at 8.
            p_.print("{\n"
                     "    const uint8_t *from = el.value;\n"
                     "    int64_t remaining = el.length < $length$ ? el.length : $length$;\n",
                     {{"length", group_length(m_, g)}});
            // All members are filled from the head's single TLV, in declaration order. `from` and
            // `remaining` are passed by address and carry the position from one member to the
            // next, so the order here must match the encoder's.
            for (const Field &f : g.members)
                p_.print("    tlvc_group_member(TLVC_CAST(uint8_t *, &$mem$), TLVC_INT(int32_t, sizeof $mem$), "
                         "&from, &remaining, $swap$);\n",
                         {{"mem", "s->" + g.name + "." + f.name}, {"swap", c_flag(e.endian)}});
            p_.print("}\n");
            break;
        }
        default: break;
        }
    }

    // What one received TLV of entry `e` does, at the depth of a case.
    void handle(const Entry &e) {
        // The tests are printed before any bookkeeping, so an element they refuse leaves `got`,
        // `seen` and `counts` as they were. The slot is then taken before store_value(), which
        // needs it.
        const std::string capacity = e.repeat == Repeat::fixed ? element_capacity(e) : "";
        const Printer::Vars vars{
            {"index", std::to_string(e.index)},
            {"got", e.array() ? got(e) : ""},
            {"check", strict_value(e)},
            {"refusal", strict_value(e).empty() ? "" : strict_refusal(e)},
            {"capacity", capacity},
            {"twice", fault(e, "TLV_RC_ERROR", "TLVU_DR_RECEIVED_TWICE")},
            {"full", e.repeat == Repeat::fixed ? fault(e, "TLV_RC_ARRAY_FULL", "TLVU_DR_ARRAY_FULL", got(e) + " + 1", capacity)
                                               : ""}};
        if (!vars.at("check").empty())
            p_.print("if (strict && $check$ != TLV_RC_OK)\n"
                     "    return $refusal$;\n",
                     vars);
        // A repeated single entry is refused only in strict mode. Otherwise the later TLV goes to
        // the same member as the earlier one.
        if (!e.array())
            p_.print("if (strict && tlvc_seen(seen, $index$))\n"
                     "    return $twice$;\n",
                     vars);
        // Tested in every mode, because the next slot would lie outside the array. With a capacity
        // of 4 the fifth element finds `got` at 4 and is refused, reporting 5 against 4.
        if (e.repeat == Repeat::fixed)
            p_.print("if ($got$ >= $capacity$)\n"
                     "    return $full$;\n",
                     vars);
        // `k` is the slot before the increment, so the first element goes to slot 0 and `got` ends
        // as the number of slots taken.
        if (e.array()) p_.print("k = $got$++;\n", vars);
        else p_.print("if (strict) tlvc_see(seen, $index$);\n", vars);
        p_.print("if (counts != NULL) ++counts[$index$];\n", vars);
        store_value(e);
    }

    // The entries tried in declaration order, as they mostly arrive: each
    // element compared with the entry expected next (an array's elements
    // with the array's), the switch left for the first out of order.
    void in_order() {
        // `have` says that `el` was read but not yet stored, and `i` moves on only once it is. If
        // A, C, B arrive for the entries A, B, C, then A is stored, the block for B reads C and
        // leaves it, the block for C stores it, and B is left to the switch.
        p_.print("/* In declaration order first. */\n");
        for (const Entry &e : entries_) {
            if (e.kind == EntryKind::group_member) continue;
            const Printer::Vars vars{
                {"member", e.member}, {"type", std::to_string(e.type)}, {"refuse", walk_refusal("walk.limit")}};
            // An array's block repeats until another type arrives or the elements run out, and the
            // element that ended it stays in `el` for the next entry. A single entry gets one try,
            // so a second TLV of its type also falls through to the switch.
            if (e.array())
                p_.print("for (;;) { /* $member$ */\n"
                         "    if (!have) {\n"
                         "        if (i == n) break;\n"
                         "        if ((rc = tlvc_walk_next(&walk, &el)) != TLV_RC_OK) return $refuse$;\n"
                         "        have = 1;\n"
                         "    }\n"
                         "    if (el.type != $type$) break;\n"
                         "    {\n",
                         vars);
            else
                p_.print("{ /* $member$ */\n"
                         "    if (!have && i < n) {\n"
                         "        if ((rc = tlvc_walk_next(&walk, &el)) != TLV_RC_OK) return $refuse$;\n"
                         "        have = 1;\n"
                         "    }\n"
                         "    if (have && el.type == $type$) {\n",
                         vars);
            // The two braces are opened by one print and closed by another, so the depth is moved
            // by hand. The two outdents below must match.
            p_.indent();
            p_.indent();
            handle(e);
            p_.print("++i;\n"
                     "have = 0;\n");
            p_.outdent();
            p_.outdent();
            p_.print("    }\n}\n");
        }
    }

    // The table-driven entries of a large message, found by type.
    void table_lookup() {
        const std::string find =
            mp_.by_type_direct
                ? "tlvc_find_plain_direct(" + mp_.by_type_name + ", " + std::to_string(mp_.by_type_length) + ", el.type)"
                : "tlvc_find_plain(" + mp_.table_name + ".entries, " + std::to_string(entries_.size()) + ", " +
                      mp_.by_type_name + ", " + std::to_string(mp_.by_type_length) + ", el.type, &next)";
        // `at` is an index into the message's table, negative if the type is not there. The
        // printed `break` leaves the switch and so passes over the handling of unknown types,
        // which is why this text must stand first in the default case.
        p_.print("{\n"
                 "    const int32_t at = $find$;\n"
                 "    if (at >= 0) {\n"
                 "        if ((rc = tlvc_store_plain(s, $table$.entries, at, &el, strict, seen, counts)) != TLV_RC_OK)\n"
                 "            return tlvc_fault_plain(call, rc, el.value, el.length, $table$.entries, at);\n"
                 "        break;\n"
                 "    }\n"
                 "}\n",
                 {{"find", find}, {"table", mp_.table_name}});
    }

    // Small messages get a copy per mode (strict or not, counting or not),
    // so that no TLV tests a flag constant for the call.
    void store() {
        // `k` is declared only if some entry is an array. The casts to void further down are for
        // parameters that not every message's body uses.
        bool arrays = false;
        for (const Entry &e : entries_) arrays = arrays || e.array();
        p_.print("tlvc_walk walk = *w; /* a copy of its own, which no store can touch */\n"
                 "int skipped = 0;\n"
                 "int32_t i, rc;\n"
                 "tlvc_element el;\n");
        if (arrays) p_.print("int32_t k;\n");
        if (mp_.table_driven && !mp_.by_type_direct)
            p_.print("int32_t next = 0; /* the table-driven entry expected next */\n");
        p_.print("(void)level;\n"
                 "(void)rc;\n"
                 "(void)strict;\n"
                 "(void)got;\n"
                 "(void)seen;\n");
        if (mp_.specialised) {
            p_.print("int have = 0; /* el holds an element not yet stored */\n"
                     "i = 0;\n");
            in_order();
            // The first round may find an element the ordered part read but could not place, and
            // then must not walk on or that element would be lost. `have` is cleared at once, so
            // each later round reads its own.
            p_.print("for (; i < n; ++i) {\n"
                     "    if (!have && (rc = tlvc_walk_next(&walk, &el)) != TLV_RC_OK)\n"
                     "        return $refuse$;\n"
                     "    have = 0;\n",
                     {{"refuse", walk_refusal("walk.limit")}});
        } else {
            p_.print("for (i = 0; i < n; ++i) {\n"
                     "    if ((rc = tlvc_walk_next(&walk, &el)) != TLV_RC_OK) return $refuse$;\n",
                     {{"refuse", walk_refusal("walk.limit")}});
        }
        p_.print("    switch (el.type) {\n");
        {
            Printer::Block in_loop(p_);
            for (const Entry &e : entries_) {
                // Table entries are left to the default case, which looks them up by type. Group
                // members have no TLV of their own, and a case for them would repeat the head's
                // label.
                if (e.by_table || e.kind == EntryKind::group_member) continue;
                p_.print("case $type$: /* $member$ */\n", {{"type", std::to_string(e.type)}, {"member", e.member}});
                Printer::Block in_case(p_);
                handle(e);
                p_.print("break;\n");
            }
            p_.print("default:\n");
            Printer::Block in_case(p_);
            if (mp_.table_driven) table_lookup();
            // An unknown type never stops the loop. If the caller asked to hear of it, it is noted
            // and the function returns TLV_RC_UNKNOWN_TYPE after storing all the rest.
            p_.print("if ((call->flags & TLVU_CF_REPORT_UNKNOWN) != 0) {\n"
                     "    skipped = 1;\n"
                     "    tlvc_note_skipped(call, level, el.value, $net$);\n"
                     "}\n"
                     "break;\n",
                     {{"net", net()}});
        }
        p_.print("    }\n"
                 "}\n"
                 "*w = walk; /* where the elements ended: the strict exactness check reads it */\n"
                 "return skipped ? TLV_RC_UNKNOWN_TYPE : TLV_RC_OK;\n");
    }

    void decode_level() {
        // `seen` has one bit per entry, rounded up to whole 32-bit words: 32 entries take one word
        // and 33 take two.
        const Printer::Vars vars{{"got_size", got_size()},
                                 {"seen_size", std::to_string((entries_.size() + 31) / 32)},
                                 {"st", mp_.struct_name},
                                 {"net", net()},
                                 {"size_pass", mp_.size_pass_level.name},
                                 {"store", mp_.store.name},
                                 {"args", "s, &w, count, level, call, got, seen, "}};
        // The size is known before any memory is obtained or written, so a failure up to that
        // point leaves the caller's structure untouched. A null *p asks for a new block, which is
        // always zeroed; otherwise the caller's memory is cleared only if `zero_fill` says so. A
        // negative capacity means no bound.
        p_.print("/* Elements stored per array entry; the other entries received. */\n"
                 "int32_t got[$got_size$] = {0};\n"
                 "uint32_t seen[$seen_size$] = {0};\n"
                 "tlvc_walk w;\n"
                 "int32_t count, need = 0, rc;\n"
                 "$st$ *s;\n"
                 "if (level > TLVU_MAX_NESTING) {\n"
                 "    call->refused = 1;\n"
                 "    return tlvc_refuse_array(call, level, TLV_RC_ERROR, TLVU_DR_NESTING, 0, 0);\n"
                 "}\n"
                 "tlvc_enter(call, level, array);\n"
                 "if ((rc = tlvc_walk_start(&w, array, limit, $net$, &count)) != TLV_RC_OK)\n"
                 "    return tlvc_refuse_array(call, level, rc, TLVU_DR_TRUNCATED, 4, limit.bytes);\n"
                 "if (count < 0) return tlvc_refuse_array(call, level, TLV_RC_BAD_PARAM, TLVU_DR_BAD_ARRAY, count, 0);\n"
                 "if ((rc = $size_pass$(array, limit, level, call, &need)) != TLV_RC_OK) return rc;\n"
                 "if (*p == NULL) {\n"
                 "    void *block;\n"
                 "    if (capacity >= 0 && need > capacity) /* over the caller's bound */\n"
                 "        return tlvc_refuse_array(call, level, TLV_RC_NO_MEMORY, TLVU_DR_CAPACITY, need, capacity);\n"
                 "    block = tlvu_malloc(TLVC_INT(uint32_t, need));\n"
                 "    if (block == NULL) return TLV_RC_NO_MEMORY;\n"
                 "    memset(block, 0, TLVC_INT(size_t, need));\n"
                 "    *p = block;\n"
                 "} else {\n"
                 "    if (capacity >= 0 && need > capacity) /* too small */\n"
                 "        return tlvc_refuse_array(call, level, TLV_RC_NO_MEMORY, TLVU_DR_CAPACITY, need, capacity);\n"
                 "    if (zero_fill) memset(*p, 0, TLVC_INT(size_t, need));\n"
                 "}\n"
                 "if (size != NULL) *size = need;\n",
                 vars);
        // Runs after the zero fill and before the store step, so received values replace the
        // defaults it sets. It is given the full size, variable parts included.
        if (!m_.init.empty()) p_.print("$init$(*p, need);\n", {{"init", m_.init}});
        p_.print("s = TLVC_CAST($st$ *, *p);\n", vars);
        // The flags are passed as constants here so that each call can become a copy of its own.
        // `args` ends in a comma and a space, ready for the last two arguments.
        if (mp_.specialised)
            p_.print("if ((call->flags & TLVU_CF_STRICT) != 0)\n"
                     "    rc = $store$($args$counts, 1);\n"
                     "else if (counts != NULL)\n"
                     "    rc = $store$($args$counts, 0);\n"
                     "else\n"
                     "    rc = $store$($args$NULL, 0);\n",
                     vars);
        else
            p_.print("rc = $store$($args$counts, (call->flags & TLVU_CF_STRICT) != 0);\n", vars);
        // The store step writes the walk back only when it ends without a refusal, so `w.total` is
        // compared only then. A nested value of 20 bytes whose elements end at 16 is refused with
        // 4 extra bytes. At level 0 the array may be longer than its elements.
        p_.print("if (rc != TLV_RC_OK && rc != TLV_RC_UNKNOWN_TYPE) /* a refusal the store step noted */\n"
                 "    rc = tlvc_fault_path(call, level, rc, &$names$, $net$);\n"
                 "/* Strictly, a nested value holds its elements and nothing more. */\n"
                 "if ((rc == TLV_RC_OK || rc == TLV_RC_UNKNOWN_TYPE) && level > 0 &&\n"
                 "    (call->flags & TLVU_CF_STRICT) != 0 && w.total != limit.bytes)\n"
                 "    rc = tlvc_refuse_array(call, level, TLV_RC_ERROR, TLVU_DR_EXTRA_BYTES,\n"
                 "        TLVC_INT(int64_t, limit.bytes) - TLVC_INT(int64_t, w.total), TLVC_INT(int64_t, w.total));\n",
                 {{"names", mp_.step_names}, {"net", net()}});
        // Set last, over whatever the init function or the caller had there, and also after a
        // refusal in the store step.
        set_count_members();
        p_.print("return rc;\n");
    }

    // The count members receive the elements stored.
    void set_count_members() {
        for (const Entry &e : entries_)
            if (e.array()) p_.print("s->$count$ = $got$;\n", {{"count", count_member(e)}, {"got", got(e)}});
    }

    void exported() {
        const Printer::Vars vars{{"size_pass", mp_.size_pass_level.name},
                                 {"decode", mp_.decode_level.name},
                                 {"entries", mp_.upper + "_ENTRIES"},
                                 {"st", mp_.struct_name},
                                 {"into", mp_.decode_into.name},
                                 {"owned", mp_.decode_owned.name},
                                 {"into_args", "s, capacity, array, alloc, flags, counts"},
                                 {"owned_args", "s, size, array, alloc, flags, counts"}};
        // No flags and no trail are needed for a size. Nested failures other than too deep a
        // nesting or a tree are forgotten by the size pass, so this call can succeed for an array
        // that the decode then refuses.
        print_definition(p_, mp_.decoded_size, [&] {
            p_.print("tlvc_decode_call call = {0, 0, 0, NULL};\n"
                     "if (size == NULL || array == NULL) return TLV_RC_BAD_PARAM;\n"
                     "return $size_pass$(TLVC_CAST(const uint8_t *, array), tlvc_limit_of_alloc(alloc), 0, &call, size);\n",
                     vars);
        });
        // The decode into the caller's memory, with or without a trail.
        print_definition(p_, mp_.decode_into, [&] {
            p_.print("tlvc_decode_call call = {0, 0, 0, NULL};\n"
                     "void *p = s;\n"
                     "if (counts != NULL) memset(counts, 0, sizeof(int32_t) * $entries$);\n"
                     "if (s == NULL || array == NULL || capacity < 0) return TLV_RC_BAD_PARAM;\n"
                     "call.flags = flags;\n"
                     "call.trail = trail;\n"
                     "return $decode$(&p, TLVC_CAST(const uint8_t *, array), tlvc_limit_of_alloc(alloc), 0, &call,\n"
                     "        capacity, NULL, (flags & TLVU_CF_STRICT) != 0, counts);\n",
                     vars);
        });
        // The decode into library memory (max_size -1: any size).
        print_definition(p_, mp_.decode_owned, [&] {
            p_.print("tlvc_decode_call call = {0, 0, 0, NULL};\n"
                     "void *p = NULL;\n"
                     "int32_t rc;\n"
                     "if (counts != NULL) memset(counts, 0, sizeof(int32_t) * $entries$);\n"
                     "if (s == NULL || size == NULL || array == NULL) return TLV_RC_BAD_PARAM;\n"
                     "call.flags = flags;\n"
                     "call.trail = trail;\n"
                     "*size = 0;\n"
                     "rc = $decode$(&p, TLVC_CAST(const uint8_t *, array), tlvc_limit_of_alloc(alloc), 0, &call,\n"
                     "        max_size, size, 0, counts);\n"
                     "*s = TLVC_CAST($st$ *, p);\n"
                     "return rc;\n",
                     vars);
        });
        print_definition(p_, mp_.decode, [&] { p_.print("return $into$($into_args$, NULL);\n", vars); });
        print_definition(p_, mp_.decode_alloc, [&] { p_.print("return $owned$($owned_args$, -1, NULL);\n", vars); });
        // A negative bound must be turned away here, since further down it would mean no bound at
        // all. The counts are cleared here too, because the shared function is not reached.
        print_definition(p_, mp_.decode_alloc_bounded, [&] {
            p_.print("if (max_size < 0) {\n"
                     "    if (counts != NULL) memset(counts, 0, sizeof(int32_t) * $entries$);\n"
                     "    return TLV_RC_BAD_PARAM;\n"
                     "}\n"
                     "return $owned$($owned_args$, max_size, NULL);\n",
                     vars);
        });
        // The trail is started before the decode, which runs as an argument of tlvc_trail_finish
        // and so has ended when that is called. Without a report no trail is kept.
        print_definition(p_, mp_.decode_report, [&] {
            p_.print("tlvc_trail trail;\n"
                     "if (report == NULL) return $into$($into_args$, NULL);\n"
                     "tlvc_trail_start(&trail, array, report);\n"
                     "return tlvc_trail_finish(&trail, $into$($into_args$, &trail));\n",
                     vars);
        });
        print_definition(p_, mp_.decode_alloc_report, [&] {
            p_.print("tlvc_trail trail;\n"
                     "if (max_size < 0) max_size = -1;\n"
                     "if (report == NULL) return $owned$($owned_args$, max_size, NULL);\n"
                     "tlvc_trail_start(&trail, array, report);\n"
                     "return tlvc_trail_finish(&trail, $owned$($owned_args$, max_size, &trail));\n",
                     vars);
        });
    }

    // The count members, which an engine decode (tlv::table<T>) leaves
    // alone: filled afterwards from the array decoded, at every level, as
    // the decode placed the elements.
    void counts() {
        // Takes slots by the same rules as handle(), so that each nested element is looked for
        // where the decode put it. It reports nothing: if the walk cannot start, no count is
        // written, and if it fails midway the counts reached so far are.
        print_definition(p_, mp_.counts_level, [&] {
            p_.print("int32_t got[$got_size$] = {0};\n"
                     "tlvc_walk w;\n"
                     "tlvc_element el;\n"
                     "int32_t n, i, k;\n"
                     "(void)got;\n"
                     "(void)k;\n"
                     "if (level > TLVU_MAX_NESTING || tlvc_walk_start(&w, array, limit, $net$, &n) != TLV_RC_OK) return;\n"
                     "for (i = 0; i < n && tlvc_walk_next(&w, &el) == TLV_RC_OK; ++i) {\n"
                     "    switch (el.type) {\n",
                     {{"got_size", got_size()}, {"net", net()}});
            {
                Printer::Block in_loop(p_);
                for (const Entry &e : entries_) {
                    const bool nested = e.kind == EntryKind::nested && sub(e).counts;
                    // Of the single entries only a nested one with counts inside matters here.
                    if (!e.array() && !nested) continue;
                    p_.print("case $type$: /* $member$ */\n", {{"type", std::to_string(e.type)}, {"member", e.member}});
                    Printer::Block in_case(p_);
                    // Elements beyond the capacity are passed over and not refused, so the count
                    // stays at the capacity.
                    if (e.repeat == Repeat::fixed)
                        p_.print("if ($got$ >= $capacity$) break;\n", {{"got", got(e)}, {"capacity", element_capacity(e)}});
                    if (e.array()) p_.print("k = $got$++;\n", {{"got", got(e)}});
                    // Comes after `k` is set, since an array element's pointer text uses it.
                    if (nested)
                        p_.print("$counts$($ptr$, el.value,\n"
                                 "    tlvc_limit_of(el.length), level + 1);\n",
                                 {{"counts", sub(e).counts_level.name}, {"ptr", element_ptr(m_, e, Access::write)}});
                    p_.print("break;\n");
                }
                p_.print("default:\n"
                         "    break;\n");
            }
            p_.print("    }\n"
                     "}\n");
            set_count_members();
        });
        print_definition(p_, mp_.fill_counts, [&] {
            p_.print("$counts$(TLVC_CAST($st$ *, s), TLVC_CAST(const uint8_t *, array),\n"
                     "    tlvc_limit_of_alloc(alloc), 0);\n",
                     {{"counts", mp_.counts_level.name}, {"st", mp_.struct_name}});
        });
    }

    Printer &p_;
    const FilePlan &plan_;
    const MessagePlan &mp_;
    const Message &m_;
    // The same vector as in the message plan. Positions in it are used as Entry::index in the
    // names, in `counts` and in the table.
    const std::vector<Entry> &entries_;
};

}  // namespace

void print_decoders(Printer &p, const FilePlan &plan) {
    p.print("\n/* ---- decoding ---- */\n");
    // Each writer lives for a single run() and passes nothing on to the next message except the
    // printer's position.
    for (const MessagePlan *m : plan.messages) DecoderWriter(p, plan, *m).run();
}

}  // namespace tlv::tlvc
