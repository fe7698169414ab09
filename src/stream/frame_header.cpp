// SPDX-License-Identifier: MIT
// Writing a frame's header, and judging the bytes that should begin a frame.
#include "frame_format.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "crc32c.hpp"

namespace tlv::stream {

namespace {

constexpr uint8_t kSync[kSyncSize] = {
    static_cast<uint8_t>(TLV_FRAME_SYNC >> 24), static_cast<uint8_t>(TLV_FRAME_SYNC >> 16),
    static_cast<uint8_t>(TLV_FRAME_SYNC >> 8), static_cast<uint8_t>(TLV_FRAME_SYNC)};

uint32_t load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return ntohl(v);
}

void store32(uint8_t *p, uint32_t value) {
    const uint32_t v = htonl(value);
    std::memcpy(p, &v, sizeof v);
}

// Whether the `size` bytes at p (at most 4 looked at) are the sync word or
// its beginning.
bool sync_begins(const uint8_t *p, size_t size) {
    if (size >= kSyncSize) return load32(p) == TLV_FRAME_SYNC;
    return std::memcmp(p, kSync, size) == 0;
}

// Both checks run over the header's first 8 bytes: the CRC register after
// them gives the header check, and the frame check goes on from it.
uint32_t register_after_8(const uint8_t *header) {
    return crc32c_update(~0u, header, kHeaderCheckAt);
}

uint32_t header_check(uint32_t after_8) { return ~after_8; }

uint32_t frame_check(uint32_t after_8, const uint8_t *header, const uint8_t *record,
                     uint32_t length) {
    const uint32_t after_12 = crc32c_update(after_8, header + kHeaderCheckAt, 4);
    return ~crc32c_update(after_12, record, length);
}

}  // namespace

void write_header(uint8_t *header, const uint8_t *record, uint32_t length) {
    std::memcpy(header + kSyncAt, kSync, kSyncSize);
    store32(header + kLengthAt, length);
    const uint32_t after_8 = register_after_8(header);
    store32(header + kHeaderCheckAt, header_check(after_8));
    store32(header + kFrameCheckAt, frame_check(after_8, header, record, length));
}

size_t resync_distance(const uint8_t *p, size_t size) {
    for (size_t at = 1; at < size;) {
        const void *first = std::memchr(p + at, kSync[0], size - at);
        if (first == nullptr) break;
        at = static_cast<size_t>(static_cast<const uint8_t *>(first) - p);
        if (sync_begins(p + at, size - at)) return at;
        ++at;
    }
    return size;
}

Look look(const uint8_t *p, size_t size, uint32_t largest) {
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
