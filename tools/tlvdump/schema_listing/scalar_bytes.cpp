// SPDX-License-Identifier: MIT
#include "schema_listing/scalar_bytes.hpp"

#include <tlv/detail/wire16.h>

#include <cstring>

namespace tlvdump {

// Network order: the high half of a 64-bit value first; host order: as
// this host stores a number of the size.
uint64_t read_scalar(const uint8_t *bytes, int size, bool network) {
    return tlv_wire_read_scalar(bytes, size, network);
}

void write_scalar(uint64_t bits, int size, bool network, uint8_t *bytes) {
    tlv_wire_write_scalar(bytes, bits, size, network);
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
