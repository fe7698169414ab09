// SPDX-License-Identifier: MIT
// The frame: its header fields, how a header is written, and what a run of
// bytes that should begin with a frame holds (<tlv/frame.h> gives the
// layout).  The writer, the need query and the reader all go through here.
#pragma once

#include <tlv/frame.h>

#include <cstddef>
#include <cstdint>

namespace tlv::stream {

// Offsets of the header fields.
constexpr size_t kSyncAt = 0;
constexpr size_t kLengthAt = 4;
constexpr size_t kHeaderCheckAt = 8;
constexpr size_t kFrameCheckAt = 12;
constexpr size_t kHeaderSize = TLV_FRAME_HEADER_SIZE;
constexpr size_t kSyncSize = 4;
static_assert(kFrameCheckAt + 4 == kHeaderSize, "the record follows the frame check");

/// Writes the header of the frame of the `length` bytes at `record` into
/// the 16 bytes at `header` (which must not overlap the record).
void write_header(uint8_t *header, const uint8_t *record, uint32_t length);

/// What the bytes at the start of a run hold.
enum class Found {
    frame,    ///< a complete, valid frame of `count` bytes
    more,     ///< the beginning of a frame: `count` more bytes are needed (at least)
    damaged,  ///< not a valid frame: drop `count` bytes (1 or more) before looking again
};

/// The verdict of look().
struct Look {
    Found found;
    size_t count;
    /// The 16 header bytes are there and valid (sync word, header check,
    /// length within the largest): the frame's extent is known.
    bool header_valid;
};

/// Looks at the `size` bytes at `p`, which should begin with a frame of a
/// record of at most `largest` bytes.  Reads nothing past `size`.
[[nodiscard]] Look look(const uint8_t *p, size_t size, uint32_t largest);

/// Distance from `p` to the next place after its first byte where the sync
/// word begins, or where its beginning is cut by the end of the `size`
/// bytes; `size` when there is none.  At least 1 (size must be 1 or more).
[[nodiscard]] size_t resync_distance(const uint8_t *p, size_t size);

}  // namespace tlv::stream
