// SPDX-License-Identifier: MIT
// Writes an array of one format element by element: header fields in the
// format's byte order and width, the value, then the padding of the aligned
// layouts.  Nothing is written that the library's check of the format would
// refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "array/format.hpp"

namespace tlvdump {

class ArrayWriter {
public:
    explicit ArrayWriter(const Format &f);

    // Largest type and longest value an element of the format can have.
    uint32_t max_type() const;
    uint64_t max_length() const;
    // Padding bytes after a value of `length` bytes.
    uint32_t padding_for(uint32_t length) const;

    // Appends an element; `padding` holds padding_for(length) bytes and
    // `filler`, in the legacy form only, the header's kFillerBytes; either
    // may be null for zeros.  The type and length must fit (max_type,
    // max_length).  False, with nothing appended, when the array would grow
    // past the largest array (2^31 - 1 bytes).
    [[nodiscard]] bool add(uint32_t type, const uint8_t *value, uint32_t length, const uint8_t *padding,
                           const uint8_t *filler);

    // The array, with its count in front.
    std::vector<uint8_t> finish();

private:
    Format format_;
    uint32_t count_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace tlvdump
