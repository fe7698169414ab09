// SPDX-License-Identifier: MIT
// Unsigned scalars as the bytes a value carries them in: network order
// (most significant byte first) or the machine's own.  The conversion is
// the byte swap of <tlv/detail/wire16.h>: a 64-bit scalar is two 32-bit
// halves, the high one first in network order.
//
// Part of the installed interface only as an implementation detail of
// <tlv/tlv.hpp>.
#pragma once

#include <tlv/detail/wire16.h>

#include <cstdint>
#include <cstring>

namespace tlv::detail {

/// `v` as its bytes lie in memory converted between host and network order.
template <class U>
inline U swapped(U v) noexcept {
    std::uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    tlv_wire_swap(b, static_cast<std::int64_t>(sizeof v));
    std::memcpy(&v, b, sizeof v);
    return v;
}

/// `v` as the value's bytes hold it: unchanged (one byte has no order).
inline std::uint8_t in_order(std::uint8_t v, bool /*net*/) noexcept { return v; }
/// `v` in network order when `net`, else unchanged.
inline std::uint16_t in_order(std::uint16_t v, bool net) noexcept { return net ? swapped(v) : v; }
/// `v` in network order when `net`, else unchanged.
inline std::uint32_t in_order(std::uint32_t v, bool net) noexcept { return net ? swapped(v) : v; }
/// `v` in network order when `net`, else unchanged.
inline std::uint64_t in_order(std::uint64_t v, bool net) noexcept { return net ? swapped(v) : v; }

}  // namespace tlv::detail
