// SPDX-License-Identifier: MIT
#include "plan.hpp"

#include "../schema/wire.hpp"

namespace tlv::tlvc {

using schema::TypeRef;

namespace {

// The user flag is tested before the type, so a user-defined field is a user entry even when its
// type is a string or a message.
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
        if (const Field *f = item.as_field()) {
            Entry e;
            // Counts entries, not items: a field followed by a group of three members gets 0, then
            // 1, 2 and 3.
            e.index = static_cast<int>(out.size());
            e.kind = kind_of(*f);
            e.repeat = f->repeat;
            e.type = static_cast<unsigned>(f->number);
            e.endian = schema::travels_in_network_order(m, *f);
            // Points into the schema, so the message must outlive its entries.
            e.field = f;
            e.member = f->name;
            out.push_back(e);
            continue;
        }
        const Group &g = item.group();
        for (size_t i = 0; i < g.members.size(); ++i) {
            Entry e;
            e.index = static_cast<int>(out.size());
            e.kind = i == 0 ? EntryKind::group_head : EntryKind::group_member;
            e.type = static_cast<unsigned>(g.number);
            // Further members keep false, as they have no TLV of their own; repeat stays one for
            // the whole group.
            e.endian = i == 0 && schema::group_in_network_order(m, g);
            e.field = &g.members[i];
            e.group = &g;
            e.member = g.name + "." + g.members[i].name;
            out.push_back(e);
        }
    }
    return out;
}

std::optional<uint64_t> value_bytes(const Entry &e) {
    if (e.kind == EntryKind::group_head) {
        uint64_t sum = 0;
        for (const Field &f : e.group->members) {
            const std::optional<uint64_t> b = schema::fixed_value_bytes(f);
            // One member without a fixed size leaves the whole group without one; members of 4 and
            // 2 bytes give 6.
            if (!b) return std::nullopt;
            sum += *b;
        }
        return sum;
    }
    // Further group members also end here: their bytes are already in the head's sum, so adding up
    // entries doesn't count them twice.
    if (e.kind != EntryKind::plain) return std::nullopt;
    return schema::fixed_value_bytes(*e.field);
}

std::string struct_name(const Message &m) { return "struct " + m.c_name(); }
std::string table_name(const Message &m) { return schema::message_names(m).table; }
std::string count_member(const Entry &e) { return e.field->name + "_count"; }
std::string internal_name(const Message &m, const char *step) { return "tlvc_" + m.c_name() + "_" + step; }

}  // namespace tlv::tlvc
