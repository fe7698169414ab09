// SPDX-License-Identifier: MIT
#include "array/validate.hpp"

#include <tlv/detail/check.hpp>
#include <tlv/tlv.h>

namespace tlvdump {

namespace {

std::string at(uint32_t index, size_t offset) {
    return "element " + std::to_string(index) + " at offset " + std::to_string(offset);
}

std::string bytes_of(size_t size) { return " (" + std::to_string(size) + " bytes)"; }

// What is wrong with the element whose header starts at `end`, where the
// check stopped; every element before it is complete.
template <class R>
std::string explain(const uint8_t *bytes, size_t size, const Format &f, int32_t status, size_t end) {
    using L = typename TraitsOf<R>::type;
    const uint32_t count = tlv::arrays::read_count(bytes, f.net);
    uint32_t index = 0;
    // Skips the 4-byte count, then steps over the complete elements by their exact sizes, so
    // `index` ends as the number of the element that failed.
    for (size_t offset = 4; offset < end; ++index)
        offset += static_cast<size_t>(R::exact_size(R::length_at(bytes + offset, f.net)));
    // Tested before the header check, which would also match with 0 bytes left but give a less
    // precise message.
    if (end == size)
        return "count says " + std::to_string(count) + " elements but the input ends after " +
               std::to_string(index) + ", " + at(index, end);
    if (size - end < L::header)
        return at(index, end) + ": header runs past the end of the input" + bytes_of(size);
    // The length may be read only now that a whole header is known to lie inside the input.
    const uint32_t length = R::length_at(bytes + end, f.net);
    if (status == TLV_RC_ERROR) {
        if (length > L::max_length)
            return at(index, end) + ": length " + std::to_string(length) +
                   " is longer than the layout allows (" + std::to_string(L::max_length) + ")";
        return at(index, end) + ": with its length of " + std::to_string(length) +
               " the array would exceed the largest size the layout can report (" +
               std::to_string(tlv::arrays::largest_array) + " bytes)";
    }
    // Subtracting from `size` cannot wrap, since the header was found to fit, whereas adding a
    // large length to `end` could overflow a 32-bit size_t.
    if (size - end - L::header < length)
        return at(index, end) + ": value of " + std::to_string(length) +
               " bytes runs past the end of the input" + bytes_of(size);
    // Header and value both fit, so only the padding after the value is left to blame.
    return at(index, end) + ": padding runs past the end of the input" + bytes_of(size);
}

}  // namespace

int32_t library_check(const uint8_t *bytes, size_t size, const Format &f, uint32_t *end) {
    // Gives the library a non-null pointer for an empty input; a null `bytes` therefore has to
    // come with size 0.
    static const uint8_t nothing[1] = {0};
    const void *array = bytes != nullptr ? bytes : nothing;
    // The library takes a 32-bit limit, so a larger input is checked over its first UINT32_MAX
    // bytes; validate() still compares the end with the full size.
    const uint32_t limit = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    const uint8_t net = f.net ? 1 : 0;
    switch (f.layout) {
    case Layout::packed16: return tlv_array_check(array, limit, net, end);
    case Layout::packed32: return tlv32_array_check(array, limit, net, end);
    case Layout::aligned16: return tlv_aligned_array_check(array, limit, net, end);
    case Layout::aligned32: break;
    }
    // The 32-bit aligned check reads header fields under the process-wide
    // legacy mode, as the walk does.
    tlv32_aligned_set_legacy_mode(f.legacy ? 1 : 0);
    const int32_t rc = tlv32_aligned_array_check(array, limit, net, end);
    // The mode outlives this call, so it is cleared before returning; otherwise later 32-bit
    // aligned calls would read headers in the legacy way.
    tlv32_aligned_set_legacy_mode(0);
    return rc;
}

Validation validate(const uint8_t *bytes, size_t size, const Format &f) {
    Validation v;
    uint32_t end = 0;
    v.status = library_check(bytes, size, f, &end);
    v.end = end;
    if (v.status == TLV_RC_OK) {
        v.count = tlv::arrays::read_count(bytes, f.net);
        // The library accepts an array that ends early. With size 20 and end 16, status stays
        // TLV_RC_OK but ok stays false, and the error reports 4 trailing bytes at offset 16.
        if (v.end == size) {
            v.ok = true;
        } else {
            v.error = std::to_string(size - v.end) + " trailing bytes after the last element, at offset " +
                      std::to_string(v.end) + " (count " + std::to_string(v.count) + ")";
        }
        return v;
    }
    // Has to come first: the next branch reads the 4-byte count, which a shorter input does not
    // hold.
    if (size < 4) {
        v.error = "input of " + std::to_string(size) + " bytes has no room for the 4-byte count";
    } else if (v.status == TLV_RC_ERROR && end == 0) {
        v.error = "count " + std::to_string(tlv::arrays::read_count(bytes, f.net)) +
                  " is 2^31 or more: more elements than any array can hold (" + tlv_status_name(v.status) + ")";
    } else if ((v.status == TLV_RC_TRUNCATED || v.status == TLV_RC_ERROR) && end >= 4 && end <= size) {
        // explain() walks from offset 4 to `end` and subtracts `end` from `size`, so it is called
        // only when 4 <= end <= size.
        v.error = with_rules(f, [&](auto rules) {
            return explain<decltype(rules)>(bytes, size, f, v.status, end);
        });
    } else {
        v.error = std::string("the library's check refused the input: ") + tlv_status_name(v.status);
    }
    // After a refusal by the library, count is still 0, even where the message quotes the count
    // read from the input.
    return v;
}

}  // namespace tlvdump
