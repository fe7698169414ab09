// SPDX-License-Identifier: MIT
// The rules a loaded schema must meet before code is generated from it:
// names (free of keywords, of what the C headers of the output declare and
// of what the output declares itself), type numbers, sizes (of values,
// groups and whole structures), the layout rules of the template tables
// (one variable part per message, and last; nesting within
// TLVU_MAX_NESTING), and one role per callback.  Also resolves message
// types.
#pragma once

#include <tlv/array16.h>

#include "diagnostics.hpp"
#include "loader.hpp"
#include "model.hpp"

namespace tlv::schema {

// The longest value a 16-bit TLV carries.
constexpr uint64_t kMaxValueLength = TLV_ARRAY16_MAX_LENGTH;

// Checks every file of `schema`, reporting each breach; resolves the
// message types of fields.
void check(Schema &schema, Diagnostics &diagnostics);

// Whether a message's structure grows past its size when decoded: it has a
// variable array, or its last field is a message that has one.
bool has_variable_part(const Message &m);

// Whether a field's value gets the byte-order flag: a scalar of 2, 4 or 8
// bytes (a user-defined field: any) travelling in network order.
bool travels_in_network_order(const Message &m, const Field &f);
bool group_in_network_order(const Message &m, const Group &g);

}  // namespace tlv::schema
