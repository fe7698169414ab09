// SPDX-License-Identifier: MIT
// Converts a checked array to another layout with the library's own
// repacking and width conversion (an empty table: every value is copied as
// bytes, so arrays nested inside values keep their layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "array/format.hpp"

namespace tlvdump {

struct Conversion {
    Layout to = Layout::packed16;
    bool truncate_types = false;  // keep the low 16 bits of wider types
};

// The converted bytes, in the input's byte order.  Every element is first
// checked against the target layout and the output's size is known before
// anything is allocated: false, with a one-line reason naming the element,
// when a type or length does not fit, or when the library refuses.  `in`
// must be a complete array that passed the check for `from`, and `from`
// must not be the legacy form.
[[nodiscard]] bool convert(const uint8_t *in, size_t size, const Format &from, const Conversion &conversion,
             std::vector<uint8_t> *out, std::string *error);

}  // namespace tlvdump
