// SPDX-License-Identifier: MIT
// tlv_crc32c: the CRC-32C of the frames, by the processor's instruction
// where it has one, else from tables.
#include <tlv/frame.h>

#include "crc32c.hpp"

namespace tlv::stream {

const bool crc32c_use_hardware = crc32c_hardware_available();

uint32_t crc32c(uint32_t crc, const void *data, size_t size) {
    if (size == 0) return crc;
    return ~crc32c_update(~crc, static_cast<const uint8_t *>(data), size);
}

}  // namespace tlv::stream

extern "C" uint32_t tlv_crc32c(uint32_t crc, const void *data, size_t size) {
    return tlv::stream::crc32c(crc, data, size);
}
