// SPDX-License-Identifier: MIT
// Expected bytes of host-order numbers, stated for both byte orders.  The
// suite runs on little-endian hosts (x86, ARM) and on a big-endian one
// (s390x), where host order is network order: there the same tests show
// that the host-order paths keep the host's order and swap nothing.
#pragma once

#include <cstdint>

#include "buffer.hpp"

namespace tlvtest {

constexpr bool kBigEndianHost = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
static_assert(kBigEndianHost || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "hosts are big- or little-endian");

// What a test expects on a big-endian host, and on a little-endian one.
template <class T>
T host_order(const T &big, const T &little) {
    return kBigEndianHost ? big : little;
}
inline Bytes host_order(const Bytes &big, const Bytes &little) { return kBigEndianHost ? big : little; }

// A number's bytes, most significant first.
template <class T>
Bytes big_endian(T v) {
    Bytes out(sizeof v);
    for (size_t i = 0; i < sizeof v; ++i)
        out[sizeof v - 1 - i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    return out;
}

// A number's bytes, least significant first.
template <class T>
Bytes little_endian(T v) {
    Bytes out(sizeof v);
    for (size_t i = 0; i < sizeof v; ++i)
        out[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    return out;
}

// A number's bytes as a host-order field holds them.
template <class T>
Bytes host(T v) {
    return host_order(big_endian(v), little_endian(v));
}

}  // namespace tlvtest
