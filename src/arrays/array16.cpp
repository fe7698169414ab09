// SPDX-License-Identifier: MIT
// The 16-bit TLV array and the optim record: thin C wrappers over the shared
// array operations.
#include <tlv/array16.h>

#include <tlv/detail/check.hpp>

#include "array_core.hpp"

using tlv::arrays::bytes;
using Packed16 = tlv::arrays::Layout<tlv::arrays::Packed16>;

namespace {

// The optim record: a host-order write offset, then a 16-bit TLV array.
constexpr uint32_t kOptimArrayStart = 4;
// 4 bytes of write offset plus 4 bytes of count word put the first element at 8.
constexpr uint32_t kOptimFirstElement = 8;

// memcpy lets the record sit at any alignment. The offset stays in host order even when the array
// inside is in network order.
uint32_t load_write_offset(const void *optim) {
    uint32_t offset;
    std::memcpy(&offset, optim, sizeof offset);
    return offset;
}

void store_write_offset(void *optim, uint32_t offset) {
    std::memcpy(optim, &offset, sizeof offset);
}

}  // namespace

extern "C" {

uint16_t tlv_size_get(uint16_t length) { return static_cast<uint16_t>(Packed16::element_size(length)); }

int32_t tlv_array_size_get(const void *array, uint8_t net_order) {
    return Packed16::total_size(array, net_order != 0);
}

// A count with its top bit set comes back negative, in line with the size walk, which visits no
// element for it. NULL gives 0.
int32_t tlv_array_get_num_tlvs(const void *array, uint8_t net_order) {
    return tlv::arrays::as_signed(Packed16::count(array, net_order != 0));
}

int32_t tlv_array_add_tlv(void *array, int32_t capacity, uint16_t type, uint16_t length,
                          const void *value, uint8_t net_order) {
    return Packed16::add(array, capacity, type, length, value, net_order != 0);
}

int32_t tlv_array_append_tlv(void *array, void **cursor, int32_t *used, int32_t capacity,
                             uint16_t type, uint16_t length, const void *value,
                             uint8_t net_order) {
    return Packed16::append(array, cursor, used, capacity, type, length, value, net_order != 0);
}

// A stored 0 means that nothing has been added yet and is reported as 8 without being written
// back. The result is also the record's bytes in use, both leading words included.
int32_t tlv_array_optim_get_offset(const void *optim) {
    if (optim == nullptr) return TLV_RC_ERROR;
    const uint32_t offset = load_write_offset(optim);
    return static_cast<int32_t>(offset == 0 ? kOptimFirstElement : offset);
}

// Adds without walking, at the stored offset. The count word must already be valid, so a new
// record needs its first 8 bytes zeroed. With an element size of 12, the first add needs a
// capacity of at least 20 and moves the offset from 0 to 20.
int32_t tlv_array_optim_add_tlv(void *optim, uint32_t capacity, uint16_t type, uint16_t length,
                                const void *value, uint8_t net_order) {
    if (optim == nullptr) return TLV_RC_ERROR;
    uint32_t offset = load_write_offset(optim);
    if (offset == 0) {
        offset = kOptimFirstElement;
        // Stored ahead of the capacity test, so a refused first add still leaves 8 in the record,
        // the same value that the offset getter reports for 0.
        store_write_offset(optim, offset);
    }
    uint8_t *record = bytes(optim);
    uint32_t size;
    uint8_t *count_word = record + kOptimArrayStart;
    const bool net = net_order != 0;
    // The offset serves as both position and used bytes, because it counts from the start of the
    // record, as the capacity does.
    const int32_t rc = Packed16::place(count_word, tlv::arrays::read_count(count_word, net), record,
                                       offset, offset, capacity, type, length, value, net, &size);
    // size is set only on success, so a refusal must not reach this sum.
    if (rc == TLV_RC_OK) store_write_offset(optim, offset + size);
    return rc;
}

// Start with *cursor NULL and stop after as many calls as the array has elements; the end is not
// detected here. *value points into the array and is not a copy.
int32_t tlv_array_get_next_tlv(const void *array, uint16_t *type, uint16_t *length,
                               const void **value, uint8_t net_order, const void **cursor) {
    return Packed16::get_next(array, type, length, value, net_order != 0, cursor);
}

// With duplicates the first match wins. Test *value for presence, not *length: a match of length 0
// has a non-NULL value, while absence or a NULL array returns success with *value NULL.
int32_t tlv_array_find_tlv(const void *array, uint16_t type, uint16_t *length,
                           const void **value, uint8_t net_order) {
    return Packed16::find(array, type, length, value, net_order != 0);
}

int32_t tlv_array_check(const void *array, uint32_t size, uint8_t net_order, uint32_t *end) {
    return tlv::arrays::check_into<tlv::arrays::Packed16>(array, size, net_order != 0, end);
}

}  // extern "C"
