// SPDX-License-Identifier: MIT
// Writing a frame's header, and finding the next sync word after damage.
#include "frame_format.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace tlv::stream {

namespace {

void store32(uint8_t *p, uint32_t value) {
    const uint32_t v = htonl(value);
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

void write_header(uint8_t *header, const uint8_t *record, uint32_t length) {
    std::memcpy(header + kSyncAt, kSync, kSyncSize);
    store32(header + kLengthAt, length);
    // The register runs over the sync word and length just stored, so both must be in place first.
    const uint32_t after_8 = register_after_8(header);
    store32(header + kHeaderCheckAt, header_check(after_8));
    // Comes last because frame_check also reads the header check stored above.
    store32(header + kFrameCheckAt, frame_check(after_8, header, record, length));
}

size_t resync_distance(const uint8_t *p, size_t size) {
    for (size_t at = 1; at < size;) {
        const void *first = std::memchr(p + at, kSync[0], size - at);
        if (first == nullptr) break;
        at = static_cast<size_t>(static_cast<const uint8_t *>(first) - p);
        // A sync word cut off by the end counts: with size 10 and its first byte at 9, this
        // returns 9, keeping that byte.
        if (sync_begins(p + at, size - at)) return at;
        ++at;
    }
    return size;
}

}  // namespace tlv::stream
