// SPDX-License-Identifier: MIT
// tlv_array_need: how far the bytes received of a bare 16-bit TLV array go
// towards a whole one, walked by the same rules as the array check.
#include <tlv/array16.h>

#include <tlv/detail/check.hpp>

using tlv::arrays::Packed16;
using Rules16 = tlv::arrays::Rules<Packed16>;

namespace {

struct Need {
    int32_t status;
    uint64_t number;
};

// The least size of an array whose elements before `at` are known and of
// which `left` elements, each of at least a header's bytes, begin at `at`.
uint64_t least_size(uint64_t at, uint64_t left) { return at + left * Packed16::header; }

Need walk(const uint8_t *a, uint64_t size, bool net, uint64_t largest) {
    if (size < 4) return {TLV_RC_TRUNCATED, 4 - size};
    const uint32_t count = tlv::arrays::read_count(a, net);
    if (count > tlv::arrays::largest_count || least_size(4, count) > largest)
        return {TLV_RC_ERROR, 0};
    uint64_t at = 4;
    for (uint32_t left = count; left != 0; --left) {
        if (size - at < Packed16::header) return {TLV_RC_TRUNCATED, least_size(at, left) - size};
        const uint32_t length = Rules16::length_alone_at(a + at, net);
        const uint64_t next = at + Rules16::exact_size(uint64_t{length});
        if (length > Packed16::max_length || least_size(next, left - 1) > largest)
            return {TLV_RC_ERROR, at};
        if (next > size) return {TLV_RC_TRUNCATED, least_size(next, left - 1) - size};
        at = next;
    }
    return {TLV_RC_OK, at};
}

}  // namespace

extern "C" int32_t tlv_array_need(const void *array, uint32_t size, uint8_t net_order,
                                  uint32_t largest, uint32_t *need) {
    if (need == nullptr) return TLV_RC_BAD_PARAM;
    *need = 0;
    if ((array == nullptr && size != 0) || (largest != 0 && largest < 4)) return TLV_RC_BAD_PARAM;
    const uint64_t limit = largest == 0 || largest > tlv::arrays::largest_array
                               ? tlv::arrays::largest_array
                               : largest;
    const Need n = walk(static_cast<const uint8_t *>(array), size, net_order != 0, limit);
    // Every number is below 2^31: sizes within the limit, offsets within size.
    *need = static_cast<uint32_t>(n.number);
    return n.status;
}
