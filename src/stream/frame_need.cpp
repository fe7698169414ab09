// SPDX-License-Identifier: MIT
// tlv_frame_need: whether received bytes begin with a complete frame, how
// many more bytes it needs, or how many damaged bytes to drop.
#include <tlv/frame.h>

#include "frame_format.hpp"

using namespace tlv::stream;

extern "C" int32_t tlv_frame_need(const void *bytes, uint32_t size, uint32_t largest,
                                  uint32_t *count) {
    if (count == nullptr) return TLV_RC_BAD_PARAM;
    *count = 0;
    if (bytes == nullptr && size != 0) return TLV_RC_BAD_PARAM;
    if (largest > TLV_FRAME_LARGEST_RECORD) largest = TLV_FRAME_LARGEST_RECORD;
    const Look l = look(static_cast<const uint8_t *>(bytes), size, largest);
    // Every count fits: a frame is below 2^31 bytes, a drop at most `size`.
    *count = static_cast<uint32_t>(l.count);
    switch (l.found) {
    case Found::frame: return TLV_RC_OK;
    case Found::more: return TLV_RC_TRUNCATED;
    case Found::damaged: break;
    }
    return TLV_RC_ERROR;
}
