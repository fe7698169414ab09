// SPDX-License-Identifier: MIT
// The raw elements form of a JSON document, as --json prints it:
//   {"layout":"16","byte_order":"network","legacy":false,"count":2,"size":15,
//    "elements":[{"index":0,"offset":4,"type":1,"length":1,"value":"7f"}, ...]}
// "elements" and each element's "type" are needed.  "layout", "byte_order"
// and "legacy" give the format: when left out, the enclosing array's layout
// and byte order (16 and network order at the top) and not the legacy
// form.  An element's bytes come from "value" (hex), from "array" (a nested
// array of the same form) or from both when they agree; "padding" gives an
// aligned layout's padding bytes and "filler" the unused halves of a legacy
// header's slots (zeros when left out).  "count" and "length", when given,
// must agree with the elements; "size", "index" and "offset" say where
// things were in the bytes listed and are not read, nor are "record" and
// "offset" at the top (where a listing of records found it).  Any other
// key is an error.
#pragma once

#include <string>
#include <vector>

#include "array/array_writer.hpp"
#include "json/json_form.hpp"
#include "json/json_path.hpp"

namespace tlvdump {

// One element of the raw form, read and checked but not yet written.
struct PendingElement {
    uint32_t type = 0;
    std::vector<uint8_t> value, padding, filler;  // padding and filler: empty for zeros
};

// Reads an element object of the raw form at `path`, for an array of
// format `f` that lies `depth` arrays down; `annotated` also allows a
// "note" (which is not read).  False with "PATH: what is wrong".
[[nodiscard]] bool read_raw_element(const nlohmann::json &j, const JsonPath &path, const Format &f, int depth,
                                    bool annotated, PendingElement *pending, std::string *error);

// Appends it; false when the array would grow past the largest array.
[[nodiscard]] bool add_element(const PendingElement &pending, ArrayWriter *writer);
std::string array_too_long();

const JsonForm &raw_form();

}  // namespace tlvdump
