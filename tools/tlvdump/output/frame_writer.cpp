// SPDX-License-Identifier: MIT
#include "output/frame_writer.hpp"

#include <tlv/frame.h>

namespace tlvdump {

bool frame_record(const uint8_t *record, size_t size, std::vector<uint8_t> *frame, std::string *error) {
    // Tested before the casts to uint32_t below, so an oversized record is refused and its size
    // reported in full, not narrowed.
    if (size > TLV_FRAME_LARGEST_RECORD) {
        *error = "a record of " + std::to_string(size) + " bytes, longer than a frame carries (" +
                 std::to_string(TLV_FRAME_LARGEST_RECORD) + " bytes)";
        return false;
    }
    frame->resize(TLV_FRAME_HEADER_SIZE + size);
    uint32_t written = 0;
    // The buffer is exactly header plus record, so any other count in `written` is a failure too.
    // An empty record goes in as a null pointer with size 0.
    const int32_t rc = tlv_frame_write(frame->data(), static_cast<uint32_t>(frame->size()),
                                       size == 0 ? nullptr : record, static_cast<uint32_t>(size), &written);
    if (rc != TLV_RC_OK || written != frame->size()) {
        *error = "cannot put a record of " + std::to_string(size) + " bytes into a frame";
        return false;
    }
    return true;
}

}  // namespace tlvdump
