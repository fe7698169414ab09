// SPDX-License-Identifier: MIT
// The table entries of a message, in table order, as every generator sees
// them: what kind of entry each is, its TLV type, its flags and the C
// member it maps.  One item of the schema is one entry; a group is its
// head and one entry per further member.
#pragma once

#include <cstdint>
#include <optional>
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

// Facts known at generation time, for the codecs' fast paths.

// The bytes of one element's value when the schema fixes them (a scalar,
// bytes[N], a group): none for strings, user-defined values and messages.
std::optional<uint64_t> value_bytes(const Entry &e);
// The encoded size of a message, its count word included, when every value
// it sends has a size fixed by the schema and each fits a TLV: no strings,
// user-defined values or variable arrays, here or in what it holds.
std::optional<uint64_t> fixed_encoded_size(const Message &m);
// The elements a message of fixed size sends at its own level.
uint64_t fixed_element_count(const Message &m);
// Whether the encoder may write the message directly after one capacity
// test: plain values and groups (arrays too), and messages of fixed size
// of the same file.
bool direct_encodable(const Message &m);
// Whether a decoded structure can be larger than its sizeof: a variable
// array, here or in a structure it holds.
bool can_grow(const Message &m);
// Whether an entry goes through the table-driven core: a single plain
// value of a large message, where code of its own per value would make
// the output grow faster than the schema.
bool table_driven(const Message &m, const Entry &e);
// Whether that index maps each type up to the largest directly to its
// entry (the types lie close together), rather than listing the entries
// by type for a binary search; and the index's length.
bool by_type_direct(const Message &m);
size_t by_type_length(const Message &m);
// The name of a large message's index of those entries by type.
std::string by_type_name(const Message &m);  // "route_by_type_"

// The levels below a message that its by-value members add (0 for none).
int nesting_depth(const Message &m);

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
