// SPDX-License-Identifier: MIT
// A frame reader over a memory block: the block is its window, so records
// are handed out where they lie.
#include <tlv/frame.h>

#include "reader.hpp"

extern "C" int32_t tlv_frame_reader_open_memory(tlv_frame_reader **reader, const void *bytes,
                                                size_t size, uint32_t largest) {
    if (bytes == nullptr && size != 0) {
        if (reader != nullptr) *reader = nullptr;
        return TLV_RC_BAD_PARAM;
    }
    return tlv::stream::open_reader(reader, nullptr, nullptr, bytes, size, largest);
}
