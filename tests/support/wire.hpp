// SPDX-License-Identifier: MIT
// Building 16-bit TLV arrays byte by byte for the engine tests, without the
// library: headers in network order unless asked for host order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "buffer.hpp"
#include "byte_order.hpp"

namespace tlvtest {

inline Bytes be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

inline Bytes be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// One element, its header in network order (host order when `net` is false).
inline Bytes tlv(uint16_t type, const Bytes &value, bool net = true) {
    const uint16_t len = static_cast<uint16_t>(value.size());
    return concat({net ? be16(type) : host(type), net ? be16(len) : host(len), value});
}

// An element header that claims `length` value bytes, whatever follows it.
inline Bytes header(uint16_t type, uint16_t length) { return concat({be16(type), be16(length)}); }

inline Bytes array_of(std::initializer_list<Bytes> elements, bool net = true) {
    const uint32_t n = static_cast<uint32_t>(elements.size());
    Bytes out = net ? be32(n) : host(n);
    for (const Bytes &e : elements) out.insert(out.end(), e.begin(), e.end());
    return out;
}

// A heap copy of the first n bytes: the allocation ends exactly there, so any
// read beyond it is an overflow that AddressSanitizer reports.
inline Bytes exact(const Bytes &b, size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// The truncation message of the engine's bounded walks.
inline std::string truncated(const char *who, int alloc, int curr) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s: trunkated1 tlv alloc %d, curr %d\n", who, alloc, curr);
    return buf;
}

}  // namespace tlvtest
