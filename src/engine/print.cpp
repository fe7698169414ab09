// SPDX-License-Identifier: MIT
// A readable listing of a network-order 16-bit TLV array, every piece sent
// through tlvu_error_print.
#include <arpa/inet.h>

#include "../arrays/array_core.hpp"
#include "engine.hpp"

namespace {

using Packed16 = tlv::arrays::Layout<tlv::arrays::Packed16>;

// The value piece ends the element line; an empty value prints " -".
void print_value(const uint8_t *value, uint16_t length) {
    switch (length) {
    case 0:
        tlvu_error_print(" -\n");
        break;
    case 1:
        tlvu_error_print(" 0x%02x\n", static_cast<unsigned>(value[0]));
        break;
    case 2: {
        // Packed elements can start at any byte, so the value is copied out rather than read
        // through a cast pointer. No byte swap is applied: bytes 12 34 print as 0x3412 on a
        // little-endian host.
        uint16_t v;
        std::memcpy(&v, value, sizeof v);
        tlvu_error_print(" 0x%04x\n", static_cast<unsigned>(v));
        break;
    }
    case 3:
        tlvu_error_print(" %02x %02x %02x\n", static_cast<unsigned>(value[0]),
                         static_cast<unsigned>(value[1]), static_cast<unsigned>(value[2]));
        break;
    // Values of four bytes or more show only their first four; the len printed earlier on the line
    // gives the full size.
    default: {
        uint32_t v;
        std::memcpy(&v, value, sizeof v);
        tlvu_error_print(" 0x%08x\n", static_cast<unsigned>(v));
        break;
    }
    }
}

}  // namespace

// The count word and each element's length alone steer the walk, while allocated is only printed,
// so the caller must pass a complete, well-formed array.
extern "C" void tlvu_table_print(const void *array, int32_t allocated) {
    const uint8_t *bytes = static_cast<const uint8_t *>(array);
    const uint32_t count = tlv::arrays::read_count(bytes, true);
    tlvu_error_print("TLV_PRINT: allocated %d; num_tlvs %d\n", static_cast<int>(allocated),
                     static_cast<int>(count));
    uint32_t offset = 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *element = bytes + offset;
        const uint16_t type = static_cast<uint16_t>(Packed16::type_at(element, true));
        const uint16_t length = static_cast<uint16_t>(Packed16::length_at(element, true));
        tlvu_error_print("\tptr %p; offset %d; type %d; len %d; val:",
                         static_cast<const void *>(element), static_cast<int>(offset),
                         static_cast<int>(type), static_cast<int>(length));
        print_value(element + 4, length);
        // Elements follow each other without padding: with lengths 3 and 2 the offset goes from 4
        // to 11 to 17.
        offset += 4u + length;
    }
    // The final offset includes the count word, so an empty array reports 4.
    tlvu_error_print("\tTotal size: %d\n", static_cast<int>(offset));
}
