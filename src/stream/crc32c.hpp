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

#if defined(__x86_64__) || defined(__i386__)
/// The instruction path is compiled for SSE 4.2 alone, whatever the rest
/// of the library is compiled for; declaration and definition say so alike.
#define TLV_CRC32C_HARDWARE_TARGET __attribute__((target("sse4.2")))
#else
#define TLV_CRC32C_HARDWARE_TARGET
#endif

/// The register after the `size` bytes at `data`, with the processor's CRC
/// instruction; call only when crc32c_hardware_available().
[[nodiscard]] TLV_CRC32C_HARDWARE_TARGET uint32_t crc32c_update_hardware(uint32_t reg,
                                                                         const uint8_t *data,
                                                                         size_t size);

/// The register after the `size` bytes at `data`, by the faster way.
[[nodiscard]] inline uint32_t crc32c_update(uint32_t reg, const uint8_t *data, size_t size) {
    return crc32c_use_hardware ? crc32c_update_hardware(reg, data, size)
                               : crc32c_update_portable(reg, data, size);
}

/// The CRC-32C of `size` bytes continuing from the CRC `crc` of the bytes
/// before them (0 for none), as tlv_crc32c gives it.
[[nodiscard]] uint32_t crc32c(uint32_t crc, const void *data, size_t size);

}  // namespace tlv::stream
