// SPDX-License-Identifier: MIT
#include "access.hpp"

namespace tlv::tlvc {

using schema::Repeat;

namespace {

// Builds the text of C expressions that reach an entry's values through `s` and `k`; nothing is
// evaluated here. Single values and fixed arrays are addressed through their member, while a
// variable array's elements are found by byte arithmetic past the end of the structure. The
// pointer, size and offset functions therefore have to agree on the repeat of the entry.
std::string qualifier(Access a) { return a == Access::read ? "const " : ""; }

}  // namespace

std::string element_type(const Entry &e, Access access) {
    const std::string q = qualifier(access);
    switch (e.kind) {
    case EntryKind::string: return q + "char *";
    case EntryKind::nested: return q + struct_name(*e.message()) + " *";
    default: return q + "uint8_t *";
    }
}

// The array forms are type names fit for sizeof(...), not for declaring a variable.
std::string element_c_type(const Field &f) {
    switch (f.type.kind) {
    case schema::TypeRef::Kind::scalar: return schema::c_type(f.type.scalar);
    case schema::TypeRef::Kind::bytes: return "uint8_t[" + std::to_string(f.type.size) + "]";
    case schema::TypeRef::Kind::string: return "char[" + std::to_string(f.type.size) + "]";
    case schema::TypeRef::Kind::message: return struct_name(*f.type.message);
    }
    return "";
}

std::string element_size(const Message &, const Entry &e) {
    // The size comes from the type, because the elements lie behind the structure and not in a
    // member.
    if (e.repeat == Repeat::variable) return "TLVC_INT(int32_t, sizeof(" + element_c_type(*e.field) + "))";
    if (e.repeat == Repeat::one) return "TLVC_INT(int32_t, sizeof s->" + e.member + ")";
    return "TLVC_INT(int32_t, sizeof s->" + e.member + "[0])";
}

std::string element_offset(const Message &m, const Entry &e) {
    if (e.repeat == Repeat::variable) return "TLVC_INT(int64_t, sizeof(" + struct_name(m) + "))";
    return "TLVC_INT(int64_t, offsetof(" + struct_name(m) + ", " + e.member + "))";
}

std::string element_ptr(const Message &m, const Entry &e, Access access) {
    const std::string type = element_type(e, access);
    const std::string q = qualifier(access);
    switch (e.repeat) {
    case Repeat::one:
        return "TLVC_CAST(" + type + ", &s->" + e.member + ")";
    case Repeat::fixed:
        return "TLVC_CAST(" + type + ", &s->" + e.member + "[k])";
    case Repeat::variable:
        // The uint8_t cast makes the sum count bytes: for u32 elements, k = 2 lies 8 bytes past
        // the structure's end.
        return "TLVC_CAST(" + type + ", TLVC_CAST(" + q + "uint8_t *, s) + " + element_offset(m, e) +
               " + TLVC_INT(int64_t, k) * " + element_size(m, e) + ")";
    }
    return "";
}

// Needs an array member: uint16_t x[8] gives 16 / 2 = 8.
std::string element_capacity(const Entry &e) {
    return "TLVC_INT(int32_t, sizeof s->" + e.member + " / sizeof s->" + e.member + "[0])";
}

std::string element_count(const Entry &e) {
    if (e.repeat == Repeat::fixed) return "s->" + count_member(e);
    return "(s->" + count_member(e) + " < 0 ? 0 : s->" + count_member(e) + ")";
}

std::string count_refused(const Entry &e) {
    // The text has a bare || at its top level, so a caller joining it with && or ! must add
    // parentheses.
    return "s->" + count_member(e) + " < 0 || s->" + count_member(e) + " > " + element_capacity(e);
}

std::string group_length(const Message &, const Group &g) {
    std::string sum;
    for (const Field &f : g.members) sum += (sum.empty() ? "" : " + ") + ("sizeof s->" + g.name + "." + f.name);
    return "TLVC_INT(int32_t, " + sum + ")";
}

}  // namespace tlv::tlvc
