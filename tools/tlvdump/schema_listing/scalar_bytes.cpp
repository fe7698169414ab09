// SPDX-License-Identifier: MIT
#include "schema_listing/scalar_bytes.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace tlvdump {

namespace {

uint32_t host32(const uint8_t *bytes, bool network) {
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return network ? ntohl(v) : v;
}

void put32(uint32_t v, bool network, uint8_t *bytes) {
    const uint32_t w = network ? htonl(v) : v;
    std::memcpy(bytes, &w, 4);
}

// The half of a 64-bit value that comes first in memory on this host.
bool big_endian_host() { return htonl(1) == 1; }

}  // namespace

uint64_t read_scalar(const uint8_t *bytes, int size, bool network) {
    switch (size) {
    case 1: return bytes[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        return network ? ntohs(v) : v;
    }
    case 4: return host32(bytes, network);
    default: {
        // Network order: the high half first; host order: as this host
        // stores a 64-bit number.
        const bool high_first = network || big_endian_host();
        const uint64_t first = host32(bytes, network), second = host32(bytes + 4, network);
        return high_first ? (first << 32) | second : (second << 32) | first;
    }
    }
}

void write_scalar(uint64_t bits, int size, bool network, uint8_t *bytes) {
    switch (size) {
    case 1: bytes[0] = static_cast<uint8_t>(bits); break;
    case 2: {
        const uint16_t v = network ? htons(static_cast<uint16_t>(bits)) : static_cast<uint16_t>(bits);
        std::memcpy(bytes, &v, 2);
        break;
    }
    case 4: put32(static_cast<uint32_t>(bits), network, bytes); break;
    default: {
        const bool high_first = network || big_endian_host();
        const uint32_t high = static_cast<uint32_t>(bits >> 32), low = static_cast<uint32_t>(bits);
        put32(high_first ? high : low, network, bytes);
        put32(high_first ? low : high, network, bytes + 4);
        break;
    }
    }
}

int64_t sign_extend(uint64_t bits, int size) {
    if (size == 8) {
        int64_t v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    const uint64_t sign = uint64_t{1} << (size * 8 - 1);
    const uint64_t value = bits & ((sign << 1) - 1);
    return (value & sign) != 0 ? -static_cast<int64_t>((sign << 1) - value) : static_cast<int64_t>(value);
}

}  // namespace tlvdump
