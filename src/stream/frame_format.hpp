// SPDX-License-Identifier: MIT
// The frame: its header fields, how a header is written and checked, and
// what a run of bytes that should begin with a frame holds (<tlv/frame.h>
// gives the layout).  The writer, the need query and the reader all go
// through here.
#pragma once

#include <tlv/frame.h>

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crc32c.hpp"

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

/// Distance from `p` to the next place after its first byte where the sync
/// word begins, or where its beginning is cut by the end of the `size`
/// bytes; `size` when there is none.  At least 1 (size must be 1 or more).
[[nodiscard]] size_t resync_distance(const uint8_t *p, size_t size);

/// The sync word's bytes.
constexpr uint8_t kSync[kSyncSize] = {
    static_cast<uint8_t>(TLV_FRAME_SYNC >> 24), static_cast<uint8_t>(TLV_FRAME_SYNC >> 16),
    static_cast<uint8_t>(TLV_FRAME_SYNC >> 8), static_cast<uint8_t>(TLV_FRAME_SYNC)};

// The header's reading rules, inline: the reader judges every frame with
// them, and a call for each would cost as much as the checks of a short
// record do.

/// A 32-bit header field.
inline uint32_t load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return ntohl(v);
}

/// Whether the `size` bytes at p (at most 4 looked at) are the sync word
/// or its beginning.
inline bool sync_begins(const uint8_t *p, size_t size) {
    if (size >= kSyncSize) return load32(p) == TLV_FRAME_SYNC;
    return std::memcmp(p, kSync, size) == 0;
}

/// Both checks run over the header's first 8 bytes: the CRC register after
/// them gives the header check, and the frame check goes on from it.
inline uint32_t register_after_8(const uint8_t *header) {
    return crc32c_update(~0u, header, kHeaderCheckAt);
}

/// The header check, from the register after the header's first 8 bytes.
inline uint32_t header_check(uint32_t after_8) { return ~after_8; }

/// The frame check: on from the first 8 bytes over the header check's 4
/// and the record.

inline uint32_t frame_check(uint32_t after_8, const uint8_t *header, const uint8_t *record,
                            uint32_t length) {
    const uint32_t after_12 = crc32c_update(after_8, header + kHeaderCheckAt, 4);
    return ~crc32c_update(after_12, record, length);
}

/// Looks at the `size` bytes at `p`, which should begin with a frame of a
/// record of at most `largest` bytes.  Reads nothing past `size`.
[[nodiscard]] inline Look look(const uint8_t *p, size_t size, uint32_t largest) {
    if (size == 0) return {Found::more, kHeaderSize, false};
    if (!sync_begins(p, size)) return {Found::damaged, resync_distance(p, size), false};
    if (size < kHeaderSize) return {Found::more, kHeaderSize - size, false};
    const uint32_t length = load32(p + kLengthAt);
    const uint32_t after_8 = register_after_8(p);
    if (load32(p + kHeaderCheckAt) != header_check(after_8) || length > largest)
        return {Found::damaged, resync_distance(p, size), false};

    const size_t total = kHeaderSize + static_cast<size_t>(length);
    if (size < total) return {Found::more, total - size, true};
    if (load32(p + kFrameCheckAt) != frame_check(after_8, p, p + kHeaderSize, length))
        return {Found::damaged, resync_distance(p, size), true};
    return {Found::frame, total, true};
}

}  // namespace tlv::stream
