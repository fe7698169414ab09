// SPDX-License-Identifier: MIT
// A record's values as its schema types them, read from the bytes of a
// checked array; the text and JSON listings render the same tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "array/format.hpp"
#include "array/walk.hpp"

namespace tlvdump {

// An element that the message does not map, kept as it is, and why.
struct RawElement {
    Element element;  // points into the array being listed
    Format format;    // of the array that holds it
    std::string note;
};

struct TypedValue {
    enum class Kind { absent, unsigned_int, signed_int, real, bytes, text, list, group, message };
    Kind kind = Kind::absent;
    uint64_t u = 0;
    int64_t i = 0;
    double real = 0;
    bool single = false;  // an f32
    std::string bytes;    // bytes or text
    std::vector<TypedValue> items;                          // list
    std::vector<std::pair<std::string, TypedValue>> members;  // group or message, in schema order
    std::string message;                                    // the message's name
    std::vector<RawElement> raw;                            // message: its unmapped elements
};

}  // namespace tlvdump
