// SPDX-License-Identifier: MIT
// The 32-bit aligned TLV array, its legacy form and its repacking to and
// from the packed layout: thin C wrappers over the shared array operations.
#include <tlv/aligned.h>

#include <tlv/detail/check.hpp>

#include "array_core.hpp"

namespace arrays = tlv::arrays;

extern "C" {
uint8_t tlv32_aligned_legacy_mode = 0;
}

namespace {

// Runs `op` with the layout that the header fields of this call use: the
// legacy form applies only to network order, and the process-wide mode is
// read afresh at every call.  `op` receives the layout's operations; its
// traits are their `Traits`.
template <class Op>
auto with_header_form(uint8_t net_order, Op op) {
    if (net_order != 0 && tlv32_aligned_legacy_mode != 0)
        return op(arrays::Layout<arrays::Aligned32Legacy>{});
    return op(arrays::Layout<arrays::Aligned32>{});
}

using Normal = arrays::Layout<arrays::Aligned32>;

}  // namespace

extern "C" {

void tlv32_aligned_set_legacy_mode(uint8_t mode) { tlv32_aligned_legacy_mode = mode; }

uint32_t tlv32_aligned_data_size_get(uint32_t len) { return Normal::element_size(len); }

uint32_t tlv32_aligned_array_get_num_tlvs(const void *array, uint8_t net_order) {
    return Normal::count(array, net_order != 0);
}

int32_t tlv32_aligned_array_size_get(const void *array, uint8_t net_order) {
    return with_header_form(net_order, [&](auto form) {
        return decltype(form)::total_size(array, net_order != 0);
    });
}

int32_t tlv32_aligned_array_add_tlv(void *array, uint32_t capacity, uint32_t type, uint32_t len,
                                    const void *value, uint8_t net_order) {
    return with_header_form(net_order, [&](auto form) {
        return decltype(form)::add(array, capacity, type, len, value, net_order != 0);
    });
}

int32_t tlv32_aligned_array_get_next_tlv(const void *array, uint32_t *type, uint32_t *len,
                                         const void **value, uint8_t net_order,
                                         const void **cursor) {
    return with_header_form(net_order, [&](auto form) {
        return decltype(form)::get_next(array, type, len, value, net_order != 0, cursor);
    });
}

int32_t tlv32_aligned_array_check(const void *array, uint32_t size, uint8_t net_order,
                                  uint32_t *end) {
    return with_header_form(net_order, [&](auto form) {
        using Traits = typename decltype(form)::Traits;
        return arrays::check_into<Traits>(array, size, net_order != 0, end);
    });
}

int32_t tlv32_convert_aligned(void *dst, uint32_t capacity, const void *src, uint8_t net_order) {
    return arrays::repack<arrays::Packed32, arrays::Aligned32>(dst, capacity, src,
                                                               net_order != 0);
}

int32_t tlv32_convert_unaligned(void *dst, uint32_t capacity, const void *src,
                                uint8_t net_order) {
    return arrays::repack<arrays::Aligned32, arrays::Packed32>(dst, capacity, src,
                                                               net_order != 0);
}

}  // extern "C"
