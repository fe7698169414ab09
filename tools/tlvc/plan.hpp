// SPDX-License-Identifier: MIT
// The table entries of a message, in table order, as every generator sees
// them: what kind of entry each is, its TLV type, its flags and the C
// member it maps.  One item of the schema is one entry; a group is its
// head and one entry per further member.
#pragma once

#include <string>
#include <vector>

#include "../schema/model.hpp"

namespace tlv::tlvc {

using schema::Field;
using schema::Group;
using schema::Message;

enum class EntryKind {
    plain,        // scalar or bytes[N]
    string,       // string[N]
    user,         // user-defined value
    nested,       // a message
    group_head,   // a group's first member (the group's TLV)
    group_member  // a further member, which travels in its head's TLV
};

struct Entry {
    int index = 0;
    EntryKind kind = EntryKind::plain;
    schema::Repeat repeat = schema::Repeat::one;
    unsigned type = 0;
    bool endian = false;       // the value travels in network order
    const Field *field = nullptr;  // the field, or the group member
    const Group *group = nullptr;  // for group entries
    std::string member;        // the C member: "id", "flags.mask"

    bool trailing() const {  // a variable array of messages, after the structure
        return kind == EntryKind::nested && repeat == schema::Repeat::variable;
    }
    bool array() const { return repeat != schema::Repeat::one; }
    const Message *message() const { return field->type.message; }
};

std::vector<Entry> plan(const Message &m);

// Whether the structure has count members, itself or in the structures it
// holds: then the C++ binding fills them after an engine decode.
bool has_count_members(const Message &m);

// The generated names.
std::string struct_name(const Message &m);  // "struct route"
std::string table_name(const Message &m);   // "route_table"
std::string count_member(const Entry &e);   // "items_count"
// A function of one nesting level of the codecs, which the code of other
// schemas calls for the messages they hold: "tlvc_route_size_level".  It
// carries the prefix the checker refuses for schema names, and only the
// generated sources declare it.
std::string internal_name(const Message &m, const char *step);

}  // namespace tlv::tlvc
