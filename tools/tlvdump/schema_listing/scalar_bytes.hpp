// SPDX-License-Identifier: MIT
// A scalar's bytes in a field's byte order, as the bits of an unsigned
// 64-bit number, and back.  Sizes are 1, 2, 4 or 8.
#pragma once

#include <cstdint>

namespace tlvdump {

uint64_t read_scalar(const uint8_t *bytes, int size, bool network);
void write_scalar(uint64_t bits, int size, bool network, uint8_t *bytes);

// The bits of a signed scalar of `size` bytes as a signed number.
int64_t sign_extend(uint64_t bits, int size);

}  // namespace tlvdump
