/*
 * Checks that a buffer is a 4-byte count followed by exactly that many elements, and records a
 * view of each on the way. A single pass moves an offset from header to header, testing each bound
 * before the bytes behind it are read. The first failure ends the pass with an error text;
 * elements accepted before it stay in the result, so ok must be looked at first.
 */
#include "validate.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace tlvdump {

namespace {

// Copied with memcpy because an element may start at an address that is not aligned for the
// integer.
uint32_t load32(const uint8_t *p, bool net) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return net ? ntohl(v) : v;
}

uint32_t load16(const uint8_t *p, bool net) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return net ? ntohs(v) : v;
}

// A header number: 16 bits, 32 bits, or the legacy 16 bits in a 32-bit slot.
uint32_t header_number(const uint8_t *p, const Format &f) {
    if (!is_wide(f.layout)) return load16(p, f.net);
    if (f.legacy && f.net) return load16(p, true);
    return load32(p, f.net);
}

std::string at(uint32_t index, size_t offset) {
    return "element " + std::to_string(index) + " at offset " + std::to_string(offset);
}

}  // namespace

Validation validate(const uint8_t *bytes, size_t size, const Format &f) {
    Validation v;
    if (size < 4) {
        v.error = "input of " + std::to_string(size) + " bytes has no room for the 4-byte count";
        return v;
    }
    v.count = load32(bytes, f.net);
    const size_t header = header_size(f.layout);
    const size_t slot = header / 2;
    size_t offset = 4;
    // A count of 0 skips the loop, and then the input must be exactly 4 bytes long.
    for (uint32_t i = 0; i < v.count; ++i) {
        if (offset == size) {
            v.error = "count says " + std::to_string(v.count) + " elements but the input ends after " +
                      std::to_string(i) + ", " + at(i, offset);
            return v;
        }
        // The offset never exceeds size, so this subtraction cannot wrap.
        if (size - offset < header) {
            v.error = at(i, offset) + ": header runs past the end of the input (" +
                      std::to_string(size) + " bytes)";
            return v;
        }
        const uint8_t *element = bytes + offset;
        const uint32_t type = header_number(element, f);
        const uint32_t length = header_number(element + slot, f);
        const uint32_t longest = f.layout == Layout::packed16    ? 65531
                                 : f.layout == Layout::aligned16 ? 65528
                                                                 : UINT32_MAX;
        if (length > longest) {
            v.error = at(i, offset) + ": length " + std::to_string(length) +
                      " is longer than the layout allows (" + std::to_string(longest) + ")";
            return v;
        }
        // Comparing what is left avoids adding an unchecked length to the offset, where the sum
        // could overflow.
        if (size - offset - header < length) {
            v.error = at(i, offset) + ": value of " + std::to_string(length) +
                      " bytes runs past the end of the input (" + std::to_string(size) + " bytes)";
            return v;
        }
        size_t next = offset + header + length;
        if (is_aligned(f.layout)) {
            // Rounds the length up to a multiple of 4, so 5 takes 8 bytes. In 64 bits a length of
            // 0xFFFFFFFD rounds to 2^32 instead of wrapping to 0. The last element needs its
            // padding too.
            const size_t padded = offset + header + ((uint64_t{length} + 3) & ~uint64_t{3});
            if (padded > size) {
                v.error = at(i, offset) + ": padding runs past the end of the input (" +
                          std::to_string(size) + " bytes)";
                return v;
            }
            next = padded;
        }
        // The length excludes padding, and the value points into the input, which must outlive the
        // result.
        v.elements.push_back(ElementView{i, offset, type, length, element + header});
        offset = next;
    }
    if (offset != size) {
        v.error = std::to_string(size - offset) + " trailing bytes after the last element, at offset " +
                  std::to_string(offset) + " (count " + std::to_string(v.count) + ")";
        return v;
    }
    v.ok = true;
    return v;
}

}  // namespace tlvdump
