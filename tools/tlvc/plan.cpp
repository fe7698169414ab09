// SPDX-License-Identifier: MIT
#include "plan.hpp"

#include <climits>
#include <set>

#include "../schema/wire.hpp"
#include "../schema/encoded_size.hpp"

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
        if (!item.is_group()) {
            Entry e;
            e.index = static_cast<int>(out.size());
            e.kind = kind_of(item.field());
            e.repeat = item.field().repeat;
            e.type = static_cast<unsigned>(item.field().number);
            e.endian = schema::travels_in_network_order(m, item.field());
            e.field = &item.field();
            e.member = item.field().name;
            out.push_back(e);
            continue;
        }
        const Group &g = item.group();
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
        if (item.is_group()) continue;
        const Field &f = item.field();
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

namespace {

constexpr uint64_t kMaxValue = schema::kMaxValueLength;  // the longest value a TLV carries

uint64_t repeats(const Entry &e) { return e.repeat == schema::Repeat::fixed ? e.field->capacity : 1; }

}  // namespace

std::optional<uint64_t> value_bytes(const Entry &e) {
    if (e.kind == EntryKind::group_head) {
        uint64_t sum = 0;
        for (const Field &f : e.group->members) {
            const std::optional<uint64_t> b = schema::fixed_value_bytes(f);
            if (!b) return std::nullopt;
            sum += *b;
        }
        return sum;
    }
    if (e.kind != EntryKind::plain) return std::nullopt;
    return schema::fixed_value_bytes(*e.field);
}

std::optional<uint64_t> fixed_encoded_size(const Message &m) {
    const schema::EncodedSize size = schema::encoded_size(m);
    if (!size.fixed()) return std::nullopt;
    return size.least;
}

uint64_t fixed_element_count(const Message &m) {
    uint64_t n = 0;
    for (const Entry &e : plan(m))
        if (e.kind != EntryKind::group_member) n += repeats(e);
    return n;
}

bool direct_encodable(const Message &m) {
    for (const Entry &e : plan(m)) {
        if (e.kind == EntryKind::group_member) continue;
        std::optional<uint64_t> v;
        if (e.kind == EntryKind::nested) {
            // An imported message's writer is in its own file's source.
            if (e.repeat == schema::Repeat::variable || e.message()->file != m.file) return false;
            v = fixed_encoded_size(*e.message());
        } else {
            v = value_bytes(e);
        }
        if (!v || *v > kMaxValue) return false;
    }
    return true;
}

bool table_driven(const Message &m, const Entry &e) {
    constexpr size_t kLarge = 64;  // entries, beyond which a message is large
    if (e.kind != EntryKind::plain || e.repeat != schema::Repeat::one) return false;
    const std::optional<uint64_t> v = value_bytes(e);
    return v && *v <= kMaxValue && m.items.size() > kLarge;
}

namespace {

void table_types(const Message &m, size_t *count, unsigned *largest) {
    *count = 0;
    *largest = 0;
    for (const Entry &e : plan(m))
        if (table_driven(m, e)) {
            ++*count;
            if (e.type > *largest) *largest = e.type;
        }
}

}  // namespace

bool by_type_direct(const Message &m) {
    size_t count;
    unsigned largest;
    table_types(m, &count, &largest);
    return largest + 1 <= 4 * count + 64;  // at most a few unused slots per entry
}

size_t by_type_length(const Message &m) {
    size_t count;
    unsigned largest;
    table_types(m, &count, &largest);
    return by_type_direct(m) ? largest + 1 : count;
}

std::string by_type_name(const Message &m) { return schema::message_names(m).by_type; }

int nesting_depth(const Message &m) {
    int depth = 0;
    for (const Entry &e : plan(m))
        if (e.kind == EntryKind::nested && !e.trailing() && repeats(e) > 0) {
            const int d = 1 + nesting_depth(*e.message());
            if (d > depth) depth = d;
        }
    return depth;
}

std::string struct_name(const Message &m) { return "struct " + m.c_name(); }
std::string table_name(const Message &m) { return schema::message_names(m).table; }
std::string count_member(const Entry &e) { return e.field->name + "_count"; }
std::string internal_name(const Message &m, const char *step) { return "tlvc_" + m.c_name() + "_" + step; }

}  // namespace tlv::tlvc
