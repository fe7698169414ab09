// SPDX-License-Identifier: MIT
// What strict decoding of a message (TLVU_CF_STRICT, the compiled codecs'
// strict mode) refuses in a record, found by walking its bytes as the
// decoder does: a value whose length differs from its field's (a scalar's
// size, bytes[N]'s N, a group's total), a string of N bytes or more for
// string[N] (no room for its NUL) or holding a NUL byte, a field or group
// outside an array given twice, a fixed array given more elements than it
// holds, a nested value that is not exactly an array of its message,
// messages nested deeper than TLVU_MAX_NESTING, and a tree (an element of
// a variable array of messages, not the last, with elements of its own).
// Types the message does not map are skipped, as the decoder skips them;
// a user-defined field's value is its callbacks' to judge and passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "array/format.hpp"
#include "model.hpp"

namespace tlvdump {

struct Refusal {
    std::string field;               // "route.hops[1].address": the message, then fields
    size_t offset = 0;               // of the element's header, from the top-level array's first byte
    std::vector<uint32_t> elements;  // the element's index at each level, outermost first
    std::string reason;              // "length 2 differs from 16"

    // "route.hops[1].address: length 2 differs from 16 at offset 37"
    std::string line() const;
};

// Whether strict decoding of `array` (which passed the library's check for
// `f`) as message `m` succeeds; false with the first refusal.
[[nodiscard]] bool strict_check(const uint8_t *array, const Format &f, const tlv::schema::Message &m,
                                Refusal *refusal);

}  // namespace tlvdump
