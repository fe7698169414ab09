// SPDX-License-Identifier: MIT
// CRC-32C with the SSE 4.2 crc32 instruction on x86.
//
// The function is compiled for SSE 4.2 through a target attribute, so the
// rest of the library (and the i386 build as a whole) still runs on
// processors without it; crc32c_hardware_available() asks the processor
// once.  Elsewhere there is no hardware path.
#include "crc32c.hpp"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define TLV_CRC32C_SSE42 1
#endif

namespace tlv::stream {

#ifdef TLV_CRC32C_SSE42

// Also called while the library is loaded, before the processor model
// may have been read: hence the explicit __builtin_cpu_init.
bool crc32c_hardware_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
}

// The instruction takes the bytes of a word in memory order, which is the
// processor's (little-endian) order of a word loaded with memcpy.
TLV_CRC32C_HARDWARE_TARGET uint32_t crc32c_update_hardware(uint32_t reg, const uint8_t *data,
                                                           size_t size) {
#ifdef __x86_64__
    uint64_t wide = reg;
    for (; size >= 8; data += 8, size -= 8) {
        uint64_t word;
        std::memcpy(&word, data, sizeof word);
        wide = _mm_crc32_u64(wide, word);
    }
    reg = static_cast<uint32_t>(wide);
#endif
    for (; size >= 4; data += 4, size -= 4) {
        uint32_t word;
        std::memcpy(&word, data, sizeof word);
        reg = _mm_crc32_u32(reg, word);
    }
    // At most three bytes are left: a 16-bit step and an 8-bit one.
    if (size >= 2) {
        uint16_t half;
        std::memcpy(&half, data, sizeof half);
        reg = _mm_crc32_u16(reg, half);
        data += 2;
        size -= 2;
    }
    if (size != 0) reg = _mm_crc32_u8(reg, *data);
    return reg;
}

#else

bool crc32c_hardware_available() { return false; }

uint32_t crc32c_update_hardware(uint32_t reg, const uint8_t *data, size_t size) {
    return crc32c_update_portable(reg, data, size);
}

#endif

}  // namespace tlv::stream
