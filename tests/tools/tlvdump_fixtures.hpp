// SPDX-License-Identifier: MIT
// Small arrays the tool's tests share.
#pragma once

#include "support/buffer.hpp"
#include "support/wire.hpp"

namespace tlvdump_test {

using tlvtest::be32;
using tlvtest::Bytes;

inline Bytes cat(std::initializer_list<Bytes> parts) { return tlvtest::concat(parts); }

// A network-order 32-bit array of one element.
inline Bytes wide_one(uint32_t type, const Bytes &value) {
    return cat({be32(1), be32(type), be32(static_cast<uint32_t>(value.size())), value});
}

// Type 1 = 7f, type 2 = 12 34, network order.
const Bytes kRecord = {0, 0, 0, 2, 0, 1, 0, 1, 0x7F, 0, 2, 0, 2, 0x12, 0x34};
// The same in the 32-bit layout.
const Bytes kWide = {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0x7F, 0, 0, 0, 2, 0, 0, 0, 2, 0x12, 0x34};
// Type 3 holds kRecord as its value; type 1 holds 7f.
const Bytes kNesting = cat({be32(2), {0, 3, 0, 15}, kRecord, {0, 1, 0, 1, 0x7F}});

}  // namespace tlvdump_test
