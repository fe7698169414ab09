// SPDX-License-Identifier: MIT
// A typed value as a listing shows it: in text ("{ x = 1, y = -2 }",
// strings quoted and escaped, byte blocks in hex, arrays as lists) and in
// JSON (numbers as numbers, 64-bit numbers beyond 2^53 as strings, byte
// blocks as hex strings, fields absent from the record as null, the
// unmapped elements of a message in "@raw").
#pragma once

#include <string>

#include "schema_listing/typed_value.hpp"

namespace tlvdump {

std::string render_text(const TypedValue &v);

// A raw element in text: "type 9, length 2: 00 01 ... (why)".
std::string render_raw_text(const RawElement &r);

// The value as JSON text, appended to `out`: written as the listing goes,
// never built as a document first.
void render_json(const TypedValue &v, std::string *out);
// A group's or message's members, without the braces around them.
void render_json_members(const TypedValue &v, std::string *out);
// A JSON string of UTF-8 text, quoted and escaped.
std::string json_string(const std::string &text);

// The shortest decimal text that reads back as the same f32 or f64.
std::string shortest_real(double value, bool single);

}  // namespace tlvdump
