// SPDX-License-Identifier: MIT
// tlv_crc32c: the CRC-32C of the frames, by the processor's instruction
// where it has one, else from tables.
#include <tlv/frame.h>

#include "crc32c.hpp"

namespace tlv::stream {

uint32_t crc32c(uint32_t crc, const void *data, size_t size) {
    if (size == 0) return crc;
    const auto *bytes = static_cast<const uint8_t *>(data);
    const uint32_t reg = ~crc;
    return ~(crc32c_hardware_available() ? crc32c_update_hardware(reg, bytes, size)
                                         : crc32c_update_portable(reg, bytes, size));
}

}  // namespace tlv::stream

extern "C" uint32_t tlv_crc32c(uint32_t crc, const void *data, size_t size) {
    return tlv::stream::crc32c(crc, data, size);
}
