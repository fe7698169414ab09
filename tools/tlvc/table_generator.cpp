// SPDX-License-Identifier: MIT
// The template tables, written with the tlv/template.h macros: one table per
// message, declared in the header with its entry count (TLVU_TABLE_TYPE: a
// table with external linkage needs a named type, and tables may name each
// other), and the count functions of the variable arrays.
#include <sstream>

#include "access.hpp"
#include "generate.hpp"
#include "plan.hpp"

namespace tlv::tlvc {

using schema::Callbacks;
using schema::Repeat;

namespace {

std::string count_fn(const Message &m, const Entry &e) {
    return m.c_name() + "_" + e.field->name + "_count_fn";
}

std::string flags_of(const Entry &e, const char *extra = nullptr) {
    std::string f;
    auto add = [&f](const char *flag) { f += (f.empty() ? "" : " | ") + std::string(flag); };
    if (e.endian) add("TLVU_EF_ENDIAN");
    if (e.kind == EntryKind::string) add("TLVU_EF_STRING");
    if (extra != nullptr) add(extra);
    return f.empty() ? "0" : f;
}

std::string entry_text(const Message &m, const Entry &e) {
    const std::string st = struct_name(m), t = std::to_string(e.type), mem = e.member;
    const std::string head = t + ", " + st + ", " + mem;
    const std::string sub = e.kind == EntryKind::nested ? "TLVU_TABLE_PTR(" + table_name(*e.message()) + ")" : "";
    const Callbacks &cb = e.field->callbacks;
    if (e.kind == EntryKind::group_head) return "TLVU_GROUP_HEAD(" + head + ", " + flags_of(e) + ")";
    if (e.kind == EntryKind::group_member) return "TLVU_GROUP_MEMBER(" + head + ")";
    if (e.kind == EntryKind::user) {
        const std::string fns = cb.to_tlv + ", " + cb.from_tlv + ", " + cb.length;
        if (e.repeat == Repeat::one) return "TLVU_USERDEF(" + t + ", " + flags_of(e) + ", " + fns + ")";
        const bool fixed = e.repeat == Repeat::fixed;
        const std::string at = fixed ? "TLVU_ELEMENT_SIZE(" + st + ", " + mem + "), TLVU_OFFSET(" + st + ", " + mem + ")"
                                     : "TLVU_I32(sizeof(" + element_c_type(*e.field) + ")), TLVU_I32(sizeof(" + st + "))";
        return "TLVU_ENTRY(" + t + ", " + at + ",\n               " +
               flags_of(e, fixed ? "TLVU_EF_USERDEF | TLVU_EF_ARRAY | TLVU_EF_COUNTED" : "TLVU_EF_USERDEF | TLVU_EF_VAR_ARRAY") +
               ", " + fns + ",\n               " + (fixed ? "NULL" : count_fn(m, e)) + ", " +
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
                   sub + ", " + count_fn(m, e) + ")";
        // The elements follow the structure.
        return "TLVU_ENTRY(" + t + ", TLVU_I32(sizeof(" + element_c_type(*e.field) + ")), TLVU_I32(sizeof(" + st +
               ")),\n               " + flags_of(e, "TLVU_EF_VAR_ARRAY") + ", NULL, NULL, NULL, " + count_fn(m, e) +
               ", 0, NULL)";
    }
    return "";
}

void message_table(std::ostringstream &out, const Message &m) {
    const std::vector<Entry> entries = plan(m);
    for (const Entry &e : entries) {
        if (e.repeat == Repeat::fixed)
            out << "/* The table's count of " << e.field->name << " is the int32_t directly before it. */\n"
                << "typedef char " << m.c_name() << "_" << e.field->name << "_count_check[offsetof("
                << struct_name(m) << ", " << e.member << ") == offsetof(" << struct_name(m) << ", "
                << count_member(e) << ") + 4 ? 1 : -1];\n";
        if (e.repeat != Repeat::variable) continue;
        out << "\nstatic int32_t " << count_fn(m, e) << "(void *s) {\n"
            << "    return TLVC_CAST(" << struct_name(m) << " *, s)->" << count_member(e) << ";\n}\n";
        if (e.trailing() || e.field->type.kind == schema::TypeRef::Kind::scalar)
            out << "/* The elements after the structure must be aligned for their type. */\n"
                << "typedef char " << m.c_name() << "_" << e.field->name << "_alignment_check[TLVC_ALIGNOF("
                << element_c_type(*e.field) << ") <= TLVC_ALIGNOF(" << struct_name(m) << ") ? 1 : -1];\n";
    }
    out << "\nstruct " << table_name(m) << "_type " << table_name(m) << " = {\n"
        << "    TLVU_HEADER(" << struct_name(m) << ", "
        << (m.order == schema::Order::host ? "TLVU_TF_HOST_ORDER" : "0") << ", "
        << (m.init.empty() ? "NULL" : m.init) << "), {\n";
    for (const Entry &e : entries) out << "        " << entry_text(m, e) << ",\n";
    out << "        TLVU_END } };\n";
}

}  // namespace

std::string generate_tables(const schema::SchemaFile &file) {
    std::ostringstream out;
    out << "\n/* ---- tables ---- */\n";
    for (const schema::Message *m : declaration_order(file)) message_table(out, *m);
    return out.str();
}

}  // namespace tlv::tlvc
