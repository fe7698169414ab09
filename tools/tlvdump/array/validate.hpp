// SPDX-License-Identifier: MIT
// Whether a captured array is sound, as the library's array check decides,
// with a message that says where and what is wrong when it is not.  A
// captured array must also end where the input ends: trailing bytes are an
// error here, although the library's check allows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "array/format.hpp"

namespace tlvdump {

struct Validation {
    bool ok = false;
    int32_t status = 0;  // the library check's status
    uint32_t count = 0;
    size_t end = 0;      // the check's *end: the array's size when it passed
    std::string error;   // one line, without the program name, when !ok
};

// Runs the library's check of the format's layout over `size` bytes (under
// the legacy mode when the format says so) and explains a refusal.
[[nodiscard]] Validation validate(const uint8_t *bytes, size_t size, const Format &format);

// The library's check alone: its status, and *end in `end`.
[[nodiscard]] int32_t library_check(const uint8_t *bytes, size_t size, const Format &format, uint32_t *end);

}  // namespace tlvdump
