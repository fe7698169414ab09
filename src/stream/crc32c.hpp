// SPDX-License-Identifier: MIT
// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78) for the frames.
//
// The two ways of computing it work on the CRC register as it stands
// between bytes, before the final inversion: `update` functions take the
// register and return it.  crc32c() picks the faster way the processor
// allows and applies the initial and final inversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tlv::stream {

/// The register after the `size` bytes at `data`, from tables: any
/// processor, any byte order (bytes are read one at a time).
[[nodiscard]] uint32_t crc32c_update_portable(uint32_t reg, const uint8_t *data, size_t size);

/// True when this build has a CRC instruction path and the processor has
/// the instruction (SSE 4.2 on x86).
[[nodiscard]] bool crc32c_hardware_available();

/// crc32c_hardware_available(), asked once when the library is loaded
/// (false before that, which only means the tables are used).
extern const bool crc32c_use_hardware;

/// The register after the `size` bytes at `data`, with the processor's CRC
/// instruction; call only when crc32c_hardware_available().  Out of line,
/// for the tests; the library's own calls take the inline form below.
[[nodiscard]] uint32_t crc32c_update_hardware(uint32_t reg, const uint8_t *data, size_t size);

#if defined(__x86_64__) || defined(__i386__)
#define TLV_CRC32C_INSTRUCTION 1

// The SSE 4.2 crc32 instruction, written as assembly: the code around it
// needs no SSE 4.2 code generation (the i386 build runs on processors
// without it, where crc32c_use_hardware is false and no instruction runs),
// and unlike a function compiled for another target it inlines into its
// callers, such as the fixed steps of a frame's header checks.  The
// instruction takes a word's bytes in memory order, which is the order of
// a word loaded with memcpy on x86.
[[nodiscard]] inline uint32_t crc32c_update_instruction(uint32_t reg, const uint8_t *data,
                                                        size_t size) {
#ifdef __x86_64__
    uint64_t wide = reg;
    for (; size >= 8; data += 8, size -= 8) {
        uint64_t word;
        std::memcpy(&word, data, sizeof word);
        __asm__("crc32q %1, %0" : "+r"(wide) : "rm"(word));
    }
    reg = static_cast<uint32_t>(wide);
#endif
    for (; size >= 4; data += 4, size -= 4) {
        uint32_t word;
        std::memcpy(&word, data, sizeof word);
        __asm__("crc32l %1, %0" : "+r"(reg) : "rm"(word));
    }
    // At most three bytes are left: a 16-bit step and an 8-bit one.
    if (size >= 2) {
        uint16_t half;
        std::memcpy(&half, data, sizeof half);
        __asm__("crc32w %1, %0" : "+r"(reg) : "rm"(half));
        data += 2;
        size -= 2;
    }
    if (size != 0) {
        const uint8_t byte = *data;
        __asm__("crc32b %1, %0" : "+r"(reg) : "qm"(byte));
    }
    return reg;
}
#endif

/// The register after the `size` bytes at `data`, by the faster way.
[[nodiscard]] inline uint32_t crc32c_update(uint32_t reg, const uint8_t *data, size_t size) {
#ifdef TLV_CRC32C_INSTRUCTION
    if (crc32c_use_hardware) return crc32c_update_instruction(reg, data, size);
#endif
    return crc32c_update_portable(reg, data, size);
}

/// The CRC-32C of `size` bytes continuing from the CRC `crc` of the bytes
/// before them (0 for none), as tlv_crc32c gives it.
[[nodiscard]] uint32_t crc32c(uint32_t crc, const void *data, size_t size);

}  // namespace tlv::stream
