// SPDX-License-Identifier: MIT
// The 32-bit TLV array: thin C wrappers over the shared array operations.
#include <tlv/array32.h>

#include <tlv/detail/check.hpp>

#include "array_core.hpp"

using tlv::arrays::bytes;
using Packed32 = tlv::arrays::Layout<tlv::arrays::Packed32>;

extern "C" {

uint32_t tlv32_size_get(uint32_t length) { return Packed32::element_size(length); }

// An empty array gives 4, the count word alone. NULL gives TLV_RC_ERROR.
int32_t tlv32_array_size_get(const void *array, uint8_t net_order) {
    return Packed32::total_size(array, net_order != 0);
}

int32_t tlv32_array_get_num_tlvs(const void *array, uint8_t net_order) {
    return tlv::arrays::as_signed(Packed32::count(array, net_order != 0));
}

// Yields the starting offset for tlv32_array_add_tlv_with_offset: the walked size less the count
// word, so 0 for an empty array. NULL also gives 0, not an error code.
int32_t tlv32_array_get_offset(const void *array, uint8_t net_order) {
    if (array == nullptr) return 0;
    return Packed32::total_size(array, net_order != 0) - 4;
}

int32_t tlv32_array_add_tlv(void *array, uint32_t capacity, uint32_t type, uint32_t length,
                            const void *value, uint8_t net_order) {
    return Packed32::add(array, capacity, type, length, value, net_order != 0);
}

// While the count is 0, cursor and used are reset to the first element and 4, whatever the caller
// passed. Here capacity includes the count word.
int32_t tlv32_array_append_tlv(void *array, void **cursor, uint32_t *used, uint32_t capacity,
                               uint32_t type, uint32_t length, const void *value,
                               uint8_t net_order) {
    return Packed32::append(array, cursor, used, capacity, type, length, value, net_order != 0);
}

// Saves the walk of tlv32_array_add_tlv by trusting *offset, which must be the end of the last
// element. Unlike the append call, it does not reset the offset for an empty array, so the caller
// must start it at 0.
int32_t tlv32_array_add_tlv_with_offset(void *array, uint32_t capacity, uint32_t type,
                                        uint32_t length, const void *value, uint8_t net_order,
                                        uint32_t *offset) {
    if (array == nullptr || offset == nullptr) return TLV_RC_ERROR;
    uint8_t *a = bytes(array);
    uint32_t size;
    // The offset and the capacity both count from the first element.
    const bool net = net_order != 0;
    // The buffer must therefore hold capacity + 4 bytes. With *offset 16 and an element size of
    // 12, the element starts at byte 20 of the array and fits if capacity is at least 28; *offset
    // then becomes 28.
    const int32_t rc = Packed32::place(a, tlv::arrays::read_count(a, net), a + 4, *offset, *offset,
                                       capacity, type, length, value, net, &size);
    // After a refusal the offset is unchanged, so the caller can retry with a shorter value.
    if (rc == TLV_RC_OK) *offset += size;
    return rc;
}

int32_t tlv32_array_get_next_tlv(const void *array, uint32_t *type, uint32_t *length,
                                 const void **value, uint8_t net_order, const void **cursor) {
    return Packed32::get_next(array, type, length, value, net_order != 0, cursor);
}

int32_t tlv32_array_check(const void *array, uint32_t size, uint8_t net_order, uint32_t *end) {
    return tlv::arrays::check_into<tlv::arrays::Packed32>(array, size, net_order != 0, end);
}

}  // extern "C"
