// SPDX-License-Identifier: MIT
// A scalar's bytes in a field's byte order, as the bits of an unsigned
// 64-bit number, and back.  Sizes are 1, 2, 4 or 8.  (Their names and
// sizes are the schema model's: tlv::schema::scalar_name, scalar_size.)
#pragma once

#include <cstdint>

#include "model.hpp"
#include "wire.hpp"

namespace tlvdump {

// The kinds of scalar whose bits are read differently (is_float comes with
// the schema's wire rules).
using tlv::schema::is_float;
inline bool is_signed(tlv::schema::Scalar s) {
    using tlv::schema::Scalar;
    return s == Scalar::i8 || s == Scalar::i16 || s == Scalar::i32 || s == Scalar::i64;
}

uint64_t read_scalar(const uint8_t *bytes, int size, bool network);
void write_scalar(uint64_t bits, int size, bool network, uint8_t *bytes);

// The bits of a signed scalar of `size` bytes as a signed number.
int64_t sign_extend(uint64_t bits, int size);

}  // namespace tlvdump
