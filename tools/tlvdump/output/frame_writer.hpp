// SPDX-License-Identifier: MIT
// Records put into frames (tlv/frame.h), for the framed streams that --to
// and --from-json write with --frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tlvdump {

// `frame` receives the frame of the `size` bytes at `record`; false with a
// reason when the record is longer than a frame carries.
[[nodiscard]] bool frame_record(const uint8_t *record, size_t size, std::vector<uint8_t> *frame, std::string *error);

}  // namespace tlvdump
