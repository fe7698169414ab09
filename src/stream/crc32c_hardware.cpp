// SPDX-License-Identifier: MIT
// CRC-32C with the SSE 4.2 crc32 instruction on x86: whether the processor
// has it, and the out-of-line form of the instruction path.  Elsewhere
// there is no instruction path.
#include "crc32c.hpp"

namespace tlv::stream {

#ifdef TLV_CRC32C_INSTRUCTION

// Also called while the library is loaded, before the processor model
// may have been read: hence the explicit __builtin_cpu_init.
bool crc32c_hardware_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
}

uint32_t crc32c_update_hardware(uint32_t reg, const uint8_t *data, size_t size) {
    return crc32c_update_instruction(reg, data, size);
}

#else

bool crc32c_hardware_available() { return false; }

uint32_t crc32c_update_hardware(uint32_t reg, const uint8_t *data, size_t size) {
    return crc32c_update_portable(reg, data, size);
}

#endif

}  // namespace tlv::stream
