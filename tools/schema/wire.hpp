// SPDX-License-Identifier: MIT
// What the items of a checked schema are on the wire and in memory: which
// values are scalars, which travel in network order (and which bytes a
// group's rule would swap), the sizes the schema fixes, which messages
// are held by value and which structures grow past their size.  The
// checker, the generators of tlvc and tlvdump ask these; each rule is
// written here once.
#pragma once

#include <tlv/array16.h>

#include <cstdint>
#include <optional>

#include "model.hpp"

namespace tlv::schema {

// The longest value a 16-bit TLV carries.
constexpr uint64_t kMaxValueLength = TLV_ARRAY16_MAX_LENGTH;

bool is_scalar(const TypeRef &t);
// f32 and f64: scalars that travel as IEEE 754 bit patterns.
inline bool is_float(Scalar s) { return s == Scalar::f32 || s == Scalar::f64; }

// The message a field holds (by value, in a fixed or a variable array), or
// null: a user-defined field holds none, whatever its type names.
const Message *held_message(const Field &f);
// Whether the field holds a message by value: one, or a fixed array of
// them, inside the structure (a variable array's follow it).
bool holds_by_value(const Field &f);

// The bytes one element of a scalar, bytes[N] or string[N] takes in the
// structure (0 for a message).
uint64_t element_bytes(const Field &f);
// The bytes of one element's value when the schema fixes them: a scalar or
// bytes[N] (none for strings, user-defined values and messages).
std::optional<uint64_t> fixed_value_bytes(const Field &f);
// The bytes of a group's value: its members, one after the other.
uint64_t group_bytes(const Group &g);

// Whether a field's value gets the byte-order flag: a scalar of 2, 4 or 8
// bytes (a user-defined field: any) travelling in network order.
bool travels_in_network_order(const Message &m, const Field &f);
bool group_in_network_order(const Message &m, const Group &g);
// Whether the group's rule, which converts every member of 2, 4 or 8 bytes
// in network order, would swap the bytes of a bytes[N] member.
bool travels_swapped(const Message &m, const Group &g, const Field &member);

// Whether a message's structure grows past its size when decoded: it has a
// variable array, or its last field is a message that has one.
bool has_variable_part(const Message &m);

}  // namespace tlv::schema
