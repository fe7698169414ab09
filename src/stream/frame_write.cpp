// SPDX-License-Identifier: MIT
// tlv_frame_write: a record into a frame in the caller's memory.
#include <tlv/frame.h>

#include <cstring>

#include "frame_format.hpp"

using namespace tlv::stream;

extern "C" int32_t tlv_frame_write(void *out, uint32_t capacity, const void *record,
                                   uint32_t length, uint32_t *written) {
    if (written == nullptr) return TLV_RC_BAD_PARAM;
    *written = 0;
    if (out == nullptr || (record == nullptr && length != 0)) return TLV_RC_BAD_PARAM;
    if (length > TLV_FRAME_LARGEST_RECORD) return TLV_RC_ERROR;
    const uint32_t size = static_cast<uint32_t>(kHeaderSize) + length;
    if (capacity < size) {
        *written = size;
        return TLV_RC_NO_MEMORY;
    }
    auto *frame = static_cast<uint8_t *>(out);
    const auto *bytes = static_cast<const uint8_t *>(record);
    // A record that is already in its place is not copied onto itself.
    if (length != 0 && bytes != frame + kHeaderSize) std::memmove(frame + kHeaderSize, bytes, length);
    write_header(frame, frame + kHeaderSize, length);
    *written = size;
    return TLV_RC_OK;
}
