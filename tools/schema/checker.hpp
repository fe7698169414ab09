// SPDX-License-Identifier: MIT
// The rules a loaded schema must meet before code is generated from it:
// names (free of keywords, of what the C headers of the output declare and
// of what the output declares itself), type numbers, sizes (of values,
// groups and whole structures), the layout rules of the template tables
// (one variable part per message, and last; nesting within
// TLVU_MAX_NESTING), and one role per callback.  Also resolves message
// types.
#pragma once

#include "diagnostics.hpp"
#include "loader.hpp"
#include "model.hpp"
#include "wire.hpp"

namespace tlv::schema {

// Checks every file of `schema`, reporting each breach; resolves the
// message types of fields.
void check(Schema &schema, Diagnostics &diagnostics);

}  // namespace tlv::schema
