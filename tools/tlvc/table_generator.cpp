// SPDX-License-Identifier: MIT
// The template tables, written with the tlv/template.h macros: one table per
// message, declared in the header with its entry count (TLVU_TABLE_TYPE: a
// table with external linkage needs a named type, and tables may name each
// other), and the count functions of the variable arrays.
#include "access.hpp"
#include "generate.hpp"

namespace tlv::tlvc {

using schema::Callbacks;
using schema::Repeat;

namespace {

// Writes the C source of the template tables, one message at a time. print_tables walks the plan's
// messages and hands each to message_table, which first prints compile-time layout checks and
// count functions for the array entries, then the table itself. The text of a table entry comes
// from entry_text, which picks a macro by the entry's kind and repeat and takes its flag
// expression from flags_of. Count functions have to be printed before the table, because its
// initializer names them and C needs them declared by then.
std::string flags_of(const Entry &e, const char *extra = nullptr) {
    std::string f;
    // Puts the separator in only from the second flag on: an entry with an endian flag and the
    // extra TLVU_EF_VAR_ARRAY gives "TLVU_EF_ENDIAN | TLVU_EF_VAR_ARRAY".
    auto add = [&f](const char *flag) { f += (f.empty() ? "" : " | ") + std::string(flag); };
    if (e.endian) add("TLVU_EF_ENDIAN");
    if (e.kind == EntryKind::string) add("TLVU_EF_STRING");
    if (extra != nullptr) add(extra);
    // The result fills a macro argument, so an entry without flags still needs an expression
    // there.
    return f.empty() ? "0" : f;
}

std::string entry_text(const Message &m, const Entry &e) {
    // An entry's macro; its continuation lines start at column 15.
    const std::string st = struct_name(m), t = std::to_string(e.type), mem = e.member;
    const std::string head = t + ", " + st + ", " + mem;
    // Only a nested entry has its message looked up here; for the other kinds the pointer is not
    // dereferenced and sub stays unused.
    const std::string sub = e.kind == EntryKind::nested ? "TLVU_TABLE_PTR(" + table_name(*e.message()) + ")" : "";
    const Callbacks &cb = e.field->callbacks;
    // Groups and user entries return before the switch on repeat, so the switch deals only with
    // the remaining kinds. The flags of a group go on its head; a member entry has none.
    if (e.kind == EntryKind::group_head) return "TLVU_GROUP_HEAD(" + head + ", " + flags_of(e) + ")";
    if (e.kind == EntryKind::group_member) return "TLVU_GROUP_MEMBER(" + head + ")";
    if (e.kind == EntryKind::user) {
        const std::string fns = cb.to_tlv + ", " + cb.from_tlv + ", " + cb.length;
        if (e.repeat == Repeat::one) return "TLVU_USERDEF(" + t + ", " + flags_of(e) + ", " + fns + ")";
        const bool fixed = e.repeat == Repeat::fixed;
        // Where the elements are. A fixed array lies inside the structure, at the member's offset.
        // A variable one begins at sizeof the structure: with a structure of 24 bytes, its first
        // element is at byte 24.
        const std::string at = fixed ? "TLVU_ELEMENT_SIZE(" + st + ", " + mem + "), TLVU_OFFSET(" + st + ", " + mem + ")"
                                     : "TLVU_I32(sizeof(" + element_c_type(*e.field) + ")), TLVU_I32(sizeof(" + st + "))";
        // The count has two sources: a variable array names its count function and passes 0 as the
        // member size, while a fixed one passes NULL and its member's size, and is marked
        // TLVU_EF_COUNTED.
        return "TLVU_ENTRY(" + t + ", " + at + ",\n               " +
               flags_of(e, fixed ? "TLVU_EF_USERDEF | TLVU_EF_ARRAY | TLVU_EF_COUNTED" : "TLVU_EF_USERDEF | TLVU_EF_VAR_ARRAY") +
               ", " + fns + ",\n               " + (fixed ? "NULL" : e.names.count_fn) + ", " +
               (fixed ? "TLVU_MEMBER_SIZE(" + st + ", " + mem + ")" : "0") + ", NULL)";
    }
    switch (e.repeat) {
    case Repeat::one:
        if (e.kind == EntryKind::nested) return "TLVU_NESTED(" + head + ", " + sub + ")";
        if (e.kind == EntryKind::string) return "TLVU_STRING_FIELD(" + head + ")";
        return "TLVU_FIELD(" + head + ", " + flags_of(e) + ")";
    case Repeat::fixed:  // bounded: the count member before the field says how many
        if (e.kind == EntryKind::nested) return "TLVU_COUNTED_NESTED_ARRAY(" + head + ", " + sub + ")";
        return "TLVU_COUNTED_ARRAY(" + head + ", " + flags_of(e) + ")";
    case Repeat::variable:
        if (e.kind == EntryKind::nested)
            return "TLVU_TRAILING_NESTED(" + t + ", " + st + ", " + struct_name(*e.message()) + ", " +
                   sub + ", " + e.names.count_fn + ")";
        // The elements follow the structure.
        return "TLVU_ENTRY(" + t + ", TLVU_I32(sizeof(" + element_c_type(*e.field) + ")), TLVU_I32(sizeof(" + st +
               ")),\n               " + flags_of(e, "TLVU_EF_VAR_ARRAY") + ", NULL, NULL, NULL, " + e.names.count_fn +
               ", 0, NULL)";
    }
    // Reached only with a repeat value outside the cases above, since each of those returns.
    return "";
}

void message_table(Printer &p, const MessagePlan &mp) {
    const Message &m = *mp.message;
    for (const Entry &e : mp.entries) {
        // A false condition gives the typedef an array size of -1, which stops the compilation of
        // the generated C. With the count at offset 8 the array must be at 12; an element type
        // aligned to 8 bytes would move it to 16, and the check would fail.
        if (e.repeat == Repeat::fixed)
            p.print("/* The table's count of $name$ is the int32_t directly before it. */\n"
                    "typedef char $check$[offsetof($st$, $member$) == offsetof($st$, $count$) + 4 ? 1 : -1];\n",
                    {{"name", e.field->name},
                     {"check", e.names.count_check},
                     {"st", mp.struct_name},
                     {"member", e.member},
                     {"count", count_member(e)}});
        if (e.repeat != Repeat::variable) continue;
        // One set of values for both texts below; neither of them uses every name.
        const Printer::Vars vars{{"fn", e.names.count_fn},
                                 {"st", mp.struct_name},
                                 {"count", count_member(e)},
                                 {"check", e.names.alignment_check},
                                 {"elem", element_c_type(*e.field)}};
        // The parameter is void * so that the functions of different structures share one
        // signature; the cast brings back the structure whose count member is read.
        p.print("\nstatic int32_t $fn$(void *s) {\n"
                "    return TLVC_CAST($st$ *, s)->$count$;\n"
                "}\n",
                vars);
        // sizeof a structure is a multiple of its alignment, so elements placed right after it are
        // aligned if their type asks for no more than the structure does. A 12-byte structure
        // aligned to 4 could not be followed by elements aligned to 8.
        if (e.trailing() || e.field->type.kind == schema::TypeRef::Kind::scalar)
            p.print("/* The elements after the structure must be aligned for their type. */\n"
                    "typedef char $check$[TLVC_ALIGNOF($elem$) <= TLVC_ALIGNOF($st$) ? 1 : -1];\n",
                    vars);
    }
    // Leaves two braces open, the structure's and the entry list's, for the entries to follow.
    // Network order is the case without a flag; host order has to be stated.
    p.print("\nstruct $table$_type $table$ = {\n"
            "    TLVU_HEADER($st$, $order$, $init$), {\n",
            {{"table", mp.table_name},
             {"st", mp.struct_name},
             {"order", mp.network ? "0" : "TLVU_TF_HOST_ORDER"},
             {"init", m.init.empty() ? "NULL" : m.init}});
    {
        Printer::Block entries(p);
        Printer::Block in_braces(p);
        for (const Entry &e : mp.entries) p.print("$entry$,\n", {{"entry", entry_text(m, e)}});
        // Ends the list after the last entry and closes both braces opened with the header, so it
        // is also right for a message without entries.
        p.print("TLVU_END } };\n");
    }
}

}  // namespace

void print_tables(Printer &p, const FilePlan &plan) {
    p.print("\n/* ---- tables ---- */\n");
    // The plan's order is enough even when a table points to one printed later, since the header
    // has already declared them.
    for (const MessagePlan *m : plan.messages) message_table(p, *m);
}

}  // namespace tlv::tlvc
