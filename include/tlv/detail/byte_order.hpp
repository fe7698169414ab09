// SPDX-License-Identifier: MIT
// Header-field access for the TLV array layouts.
//
// Header fields lie at any address (the packed layouts have no padding), so
// every load and store goes through memcpy; byte order is converted with the
// system's htons/htonl/ntohs/ntohl.  The 16- and 32-bit numbers are read and
// written by the rules of <tlv/detail/wire16.h>.
#pragma once

#include <arpa/inet.h>
#include <tlv/detail/wire16.h>

#include <cstdint>
#include <cstring>

namespace tlv::arrays {

inline uint8_t *bytes(void *p) { return static_cast<uint8_t *>(p); }
inline const uint8_t *bytes(const void *p) { return static_cast<const uint8_t *>(p); }

// The element count: the first 32-bit word of every array, in the byte order
// the caller names.
inline uint32_t read_count(const uint8_t *array, bool net) { return tlv_wire_get32(array, net); }

inline void write_count(uint8_t *array, uint32_t count, bool net) {
    tlv_wire_put32(array, count, net);
}

// Copies a value; the common scalar sizes as fixed-size copies, which the
// compiler turns into single loads and stores.
inline void copy_value(void *to, const void *from, size_t n) {
    switch (n) {
    case 1: std::memcpy(to, from, 1); break;
    case 2: std::memcpy(to, from, 2); break;
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    default: std::memcpy(to, from, n); break;
    }
}

// Two's-complement view of a stored count: the walks of every layout compare
// their index with the count as a signed 32-bit number.
inline int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }

// A 16-bit type or length field (the 16-bit layouts).
struct Field16 {
    static constexpr uint32_t slot = 2;
    static uint32_t read(const uint8_t *p, bool net) { return tlv_wire_get16(p, net); }
    // The second of the two fields at p (a header's length), for a walk
    // that reads nothing else of the header and whose next address waits
    // on it.  In network order it is read with the first as one 32-bit
    // load, swapped and masked: one step shorter than a 16-bit load and a
    // 16-bit rotate.  (A walk that reads the type too is faster with two
    // 16-bit loads.)
    static uint32_t read_second(const uint8_t *p, bool net) {
        if (!net) return read(p + slot, false);
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return ntohl(v) & 0xFFFF;
    }
    static void write(uint8_t *p, uint32_t value, bool net) {
        tlv_wire_put16(p, static_cast<uint16_t>(value), net);
    }
};

// A 32-bit type or length field (the 32-bit layouts, normal form).
struct Field32 {
    static constexpr uint32_t slot = 4;
    static uint32_t read(const uint8_t *p, bool net) { return tlv_wire_get32(p, net); }
    static uint32_t read_second(const uint8_t *p, bool net) { return read(p + slot, net); }
    static void write(uint8_t *p, uint32_t value, bool net) { tlv_wire_put32(p, value, net); }
};

// The legacy form of the 32-bit aligned layout in network order: a 16-bit
// big-endian number in the first two bytes of a 4-byte slot.  The other two
// bytes are written as zero and ignored when read.  Only ever used for
// network order, so the flag is not consulted.
struct Field16InSlot32 {
    static constexpr uint32_t slot = 4;
    static uint32_t read(const uint8_t *p, bool /*net*/) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return ntohs(v);
    }
    static uint32_t read_second(const uint8_t *p, bool net) { return read(p + slot, net); }
    static void write(uint8_t *p, uint32_t value, bool /*net*/) {
        const uint16_t v = htons(static_cast<uint16_t>(value));
        std::memcpy(p, &v, sizeof v);
        std::memset(p + sizeof v, 0, slot - sizeof v);
    }
};

}  // namespace tlv::arrays
