/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: the 32-bit TLV array.
 *
 * Wire layout (offsets in bytes from the array's first byte):
 *
 *   0   4 bytes  count: number of elements            (byte order: net_order)
 *   4   ...      the elements, back to back, no padding
 *
 * Each element: a 32-bit type, a 32-bit length (both by net_order) and
 * `length` value bytes (never converted); it takes length + 8 bytes.
 * Example, type 5 with the value AA BB in network order:
 * 00 00 00 01  00 00 00 05  00 00 00 02  AA BB.
 *
 * Same conventions as the 16-bit array (tlv/array16.h): no state, no
 * allocation, no hooks, contents trusted, every refusal TLV_RC_ERROR.
 * Arrays received from outside are checked first with tlv32_array_check.
 * Capacities are unsigned; a size that does not fit in 32 bits never fits.
 */
#ifndef TLV_ARRAY32_H
#define TLV_ARRAY32_H

#include <tlv/status.h>

TLV_BEGIN_DECLS

/** Size of one element with a value of `length` bytes: length + 8 (mod 2^32). */
TLV_API uint32_t tlv32_size_get(uint32_t length);

/** Total byte size of the array, count included; 48 for a NULL array.  A
 * count of 2^31 or more counts as negative: no element is summed. */
TLV_API int32_t tlv32_array_size_get(const void *array, uint8_t net_order);

/** Element count (as a signed number); 0 for a NULL array. */
TLV_API int32_t tlv32_array_get_num_tlvs(const void *array, uint8_t net_order);

/** Byte length of the element area (total size less the count word); 0 for a
 * NULL or empty array.  This is the offset to give
 * tlv32_array_add_tlv_with_offset for an existing array. */
TLV_API int32_t tlv32_array_get_offset(const void *array, uint8_t net_order);

/**
 * Adds an element after the last one, finding the end by walking the array.
 * `capacity` counts from the count word.
 * Refusals (TLV_RC_ERROR, the array is left as it was): NULL array; no room
 * (including sizes beyond 32 bits); value NULL with a nonzero length.
 */
TLV_API int32_t tlv32_array_add_tlv(void *array, uint32_t capacity, uint32_t type,
                                    uint32_t length, const void *value, uint8_t net_order);

/**
 * Appends an element in constant time at the caller's cursor; `used` counts
 * the bytes in use, count included.  While the array's count is 0 the
 * function first sets *used to 4 and *cursor to byte 4 of the array; these
 * stores stand even when the append is then refused.
 * Refusals (TLV_RC_ERROR): NULL array, cursor or used; no room; value NULL
 * with a nonzero length.
 */
TLV_API int32_t tlv32_array_append_tlv(void *array, void **cursor, uint32_t *used,
                                       uint32_t capacity, uint32_t type, uint32_t length,
                                       const void *value, uint8_t net_order);

/**
 * Adds an element at *offset, measured from the first element (byte 4), and
 * advances *offset.  Start a new array with *offset 0, an existing one with
 * tlv32_array_get_offset.  `capacity` is the size of the element area: the
 * buffer size less the 4 bytes of the count.
 * Refusals (TLV_RC_ERROR; the array and *offset are left as they were): NULL
 * array or offset; no room; value NULL with a nonzero length.
 */
TLV_API int32_t tlv32_array_add_tlv_with_offset(void *array, uint32_t capacity,
                                                uint32_t type, uint32_t length,
                                                const void *value, uint8_t net_order,
                                                uint32_t *offset);

/**
 * Returns the element at *cursor (the first one when *cursor is NULL) and
 * advances *cursor past it.  Stop after tlv32_array_get_num_tlvs calls.
 * Refusals (TLV_RC_ERROR, nothing written): a NULL argument; a count of 0.
 * Unlike the 16-bit walk, a count of 2^31 or more is walked.
 */
TLV_API int32_t tlv32_array_get_next_tlv(const void *array, uint32_t *type, uint32_t *length,
                                         const void **value, uint8_t net_order,
                                         const void **cursor);

/**
 * Checks that the `size` bytes at `array` hold one complete 32-bit TLV
 * array: the count word, then exactly `count` elements, each header and
 * value inside the `size` bytes.
 *
 * Reading never goes past `size` bytes; the check allocates nothing, calls
 * no hook and takes one step per element.  Bytes after the array are
 * allowed: compare *end with the number of bytes received to refuse them.
 * Once the check has returned TLV_RC_OK, the count, size, walk and search of
 * this layout, given the same bytes, stay inside them.
 *
 * Returns TLV_RC_OK with *end = the array's byte size (what tlv32_array_size_get
 * returns for it).
 * On failure *end receives where the fault is:
 *   TLV_RC_BAD_PARAM  `array` is NULL (*end 0);
 *   TLV_RC_TRUNCATED  fewer than 4 bytes (*end 0), or an element's
 *                     header or value runs past `size` (*end = the
 *                     offset of that element's header);
 *   TLV_RC_ERROR      a count of 2^31 or more (*end 0), which the readers
 *                     of the layouts do not all take alike; or
 *                     a length that takes the array past 2^31 - 1 bytes,
 *                     which the signed size query cannot return
 *                     (*end = the offset of that element's header).  Such
 *                     a length is refused even when it also runs past
 *                     `size`.
 * `end` may be NULL.
 */
TLV_API int32_t tlv32_array_check(const void *array, uint32_t size, uint8_t net_order,
                                  uint32_t *end);

TLV_END_DECLS

#endif /* TLV_ARRAY32_H */
