// SPDX-License-Identifier: MIT
#include "plan.hpp"

#include <set>

#include "../schema/checker.hpp"

namespace tlv::tlvc {

using schema::TypeRef;

namespace {

EntryKind kind_of(const Field &f) {
    if (f.user) return EntryKind::user;
    switch (f.type.kind) {
    case TypeRef::Kind::string: return EntryKind::string;
    case TypeRef::Kind::message: return EntryKind::nested;
    default: return EntryKind::plain;
    }
}

}  // namespace

std::vector<Entry> plan(const Message &m) {
    std::vector<Entry> out;
    for (const schema::Item &item : m.items) {
        if (!item.is_group) {
            Entry e;
            e.index = static_cast<int>(out.size());
            e.kind = kind_of(item.field);
            e.repeat = item.field.repeat;
            e.type = static_cast<unsigned>(item.field.number);
            e.endian = schema::travels_in_network_order(m, item.field);
            e.field = &item.field;
            e.member = item.field.name;
            out.push_back(e);
            continue;
        }
        const Group &g = item.group;
        for (size_t i = 0; i < g.members.size(); ++i) {
            Entry e;
            e.index = static_cast<int>(out.size());
            e.kind = i == 0 ? EntryKind::group_head : EntryKind::group_member;
            e.type = static_cast<unsigned>(g.number);
            e.endian = i == 0 && schema::group_in_network_order(m, g);
            e.field = &g.members[i];
            e.group = &g;
            e.member = g.name + "." + g.members[i].name;
            out.push_back(e);
        }
    }
    return out;
}

namespace {

bool counts_in(const Message &m, std::set<const Message *> &seen) {
    if (!seen.insert(&m).second) return false;
    for (const schema::Item &item : m.items) {
        if (item.is_group) continue;
        const Field &f = item.field;
        if (f.repeat != schema::Repeat::one) return true;
        if (!f.user && f.type.message != nullptr && counts_in(*f.type.message, seen)) return true;
    }
    return false;
}

}  // namespace

bool has_count_members(const Message &m) {
    std::set<const Message *> seen;
    return counts_in(m, seen);
}

std::string struct_name(const Message &m) { return "struct " + m.c_name(); }
std::string table_name(const Message &m) { return m.c_name() + "_table"; }
std::string count_member(const Entry &e) { return e.field->name + "_count"; }
std::string internal_name(const Message &m, const char *step) { return "tlvc_" + m.c_name() + "_" + step; }

}  // namespace tlv::tlvc
