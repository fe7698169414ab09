// SPDX-License-Identifier: MIT
// The 16-bit aligned TLV array and its repacking to and from the packed
// layout: thin C wrappers over the shared array operations.
#include <tlv/aligned.h>

#include <tlv/detail/check.hpp>

#include "array_core.hpp"

namespace arrays = tlv::arrays;
using Aligned16 = arrays::Layout<arrays::Aligned16>;

extern "C" {

uint16_t tlv_aligned_data_size_get(uint16_t len) {
    return static_cast<uint16_t>(Aligned16::element_size(len));
}

// NULL reads as 0 elements. The count is returned unsigned, while the size walk reads it as
// signed, so a count with its top bit set is reported here as a huge number yet sizes as 4 bytes.
uint32_t tlv_aligned_array_get_num_tlvs(const void *array, uint8_t net_order) {
    return Aligned16::count(array, net_order != 0);
}

int32_t tlv_aligned_array_size_get(const void *array, uint8_t net_order) {
    return Aligned16::total_size(array, net_order != 0);
}

// Each call walks the whole array to find its end, so filling an array of n elements this way
// costs on the order of n squared steps; the append call avoids the walk. net_order must match the
// stored array, because the stored lengths steer the walk.
int32_t tlv_aligned_array_add_tlv(void *array, int32_t capacity, uint16_t type, uint16_t len,
                                  const void *value, uint8_t net_order) {
    return Aligned16::add(array, capacity, type, len, value, net_order != 0);
}

// For a non-empty array, pos and used must be those left by the previous append, since they are
// not checked against the contents. A refusal then leaves both unchanged.
int32_t tlv_aligned_array_append_tlv(void *array, void **pos, int32_t *used, int32_t capacity,
                                     uint16_t type, uint16_t len, const void *value,
                                     uint8_t net_order) {
    return Aligned16::append(array, pos, used, capacity, type, len, value, net_order != 0);
}

int32_t tlv_aligned_array_get_next_tlv(const void *array, uint16_t *type, uint16_t *len,
                                       const void **value, uint8_t net_order,
                                       const void **cursor) {
    return Aligned16::get_next(array, type, len, value, net_order != 0, cursor);
}

int32_t tlv_aligned_array_find_tlv(const void *array, uint16_t type, uint16_t *len,
                                   const void **value, uint8_t net_order) {
    return Aligned16::find(array, type, len, value, net_order != 0);
}

int32_t tlv_aligned_array_check(const void *array, uint32_t size, uint8_t net_order,
                                uint32_t *end) {
    return arrays::check_into<arrays::Aligned16>(array, size, net_order != 0, end);
}

// dst and src must not overlap, as elements are copied with memcpy. Bytes of an aligned element
// behind its value are not written and keep what dst held.
int32_t tlv_convert_aligned(void *dst, int32_t capacity, const void *src, uint8_t net_order) {
    return arrays::repack<arrays::Packed16, arrays::Aligned16>(dst, capacity, src,
                                                               net_order != 0);
}

int32_t tlv_convert_unaligned(void *dst, int32_t capacity, const void *src, uint8_t net_order) {
    return arrays::repack<arrays::Aligned16, arrays::Packed16>(dst, capacity, src,
                                                               net_order != 0);
}

}  // extern "C"
