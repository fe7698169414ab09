// SPDX-License-Identifier: MIT
// Unsigned scalars as the bytes a value carries them in: network order
// (most significant byte first) or the machine's own.  Byte order goes
// through htons and htonl; a 64-bit scalar is two 32-bit halves, the high
// one first in network order.
//
// Part of the installed interface only as an implementation detail of
// <tlv/tlv.hpp>.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace tlv::detail {

/// `v` as the value's bytes hold it: unchanged (one byte has no order).
inline std::uint8_t in_order(std::uint8_t v, bool /*net*/) noexcept { return v; }
/// `v` in network order when `net`, else unchanged.
inline std::uint16_t in_order(std::uint16_t v, bool net) noexcept { return net ? htons(v) : v; }
/// `v` in network order when `net`, else unchanged.
inline std::uint32_t in_order(std::uint32_t v, bool net) noexcept { return net ? htonl(v) : v; }
/// `v` in network order when `net`, else unchanged.
inline std::uint64_t in_order(std::uint64_t v, bool net) noexcept {
    if (!net) return v;
    const std::uint32_t halves[2] = {htonl(static_cast<std::uint32_t>(v >> 32)),
                                     htonl(static_cast<std::uint32_t>(v))};
    std::uint64_t out;
    std::memcpy(&out, halves, sizeof out);
    return out;
}

}  // namespace tlv::detail
