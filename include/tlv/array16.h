/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: the 16-bit TLV array and the optim record.
 *
 * Wire layout (offsets in bytes from the array's first byte):
 *
 *   0   4 bytes  count: number of elements            (byte order: net_order)
 *   4   ...      the elements, back to back, no padding
 *
 * Each element: a 16-bit type, a 16-bit length (both by net_order) and
 * `length` value bytes (never converted).  An element takes length + 4 bytes,
 * so a value is at most 65531 bytes long.  An empty array is the 4-byte
 * count 0.  Example, type 5 with the value AA BB in network order:
 * 00 00 00 01  00 05  00 02  AA BB.
 *
 * Optim record: a 4-byte write offset (host order, counted from the start of
 * the record, 0 read as 8) followed by an ordinary 16-bit TLV array at byte
 * 4.  Eight zero bytes are an empty optim record.
 *
 * The primitives keep no state, allocate nothing and call no hook.  They do
 * not validate an array's contents: they follow its count and lengths as
 * stored, so an array handed to them must be well formed.  Capacities are the
 * byte size of the caller's buffer; an element fits when the bytes in use
 * after adding it are at most the capacity.  Every refusal is TLV_RC_ERROR.
 *
 * Arrays received from outside are checked first with tlv_array_check.
 *
 * Walks: start with a cursor set to NULL and call the get-next function once
 * per element; it does not count, so stop after tlv_array_get_num_tlvs calls.
 * Value pointers handed out point into the array itself.
 */
#ifndef TLV_ARRAY16_H
#define TLV_ARRAY16_H

#include <tlv/status.h>

/** The longest value a 16-bit element carries: 65531 bytes, whose element
 * size (65535) is the largest a 16-bit length field expresses. */
#define TLV_ARRAY16_MAX_LENGTH 65531

TLV_BEGIN_DECLS

/** Size of one element with a value of `length` bytes: (length + 4) mod 65536. */
TLV_API uint16_t tlv_size_get(uint16_t length);

/** Total byte size of the array, count included; 48 for a NULL array.  A
 * stored count of 2^31 or more counts as negative: no element is summed. */
TLV_API int32_t tlv_array_size_get(const void *array, uint8_t net_order);

/** Element count (as a signed number); 0 for a NULL array. */
TLV_API int32_t tlv_array_get_num_tlvs(const void *array, uint8_t net_order);

/**
 * Adds an element after the last one, finding the end by walking the array
 * (so every call costs a walk).  `capacity` counts from the count word.
 * `value` is read only when length is not 0.
 * Refusals (TLV_RC_ERROR, the array is left as it was): NULL array; no room;
 * a length of 65532 or more (no 16-bit element size); value NULL with a
 * nonzero length.
 */
TLV_API int32_t tlv_array_add_tlv(void *array, int32_t capacity, uint16_t type,
                                  uint16_t length, const void *value, uint8_t net_order);

/**
 * Appends an element in constant time at the caller's cursor.  `cursor` and
 * `used` (bytes in use, count included) live in the caller's memory and are
 * advanced on success.  While the array's count is 0 the function first sets
 * *used to 4 and *cursor to byte 4 of the array; these two stores stand even
 * when the append is then refused.  Otherwise they must come from the
 * previous successful append to the same array.
 * Refusals (TLV_RC_ERROR): NULL array, cursor or used; no room; a length of
 * 65532 or more; value NULL with a nonzero length.
 */
TLV_API int32_t tlv_array_append_tlv(void *array, void **cursor, int32_t *used,
                                     int32_t capacity, uint16_t type, uint16_t length,
                                     const void *value, uint8_t net_order);

/** Write offset of an optim record: 48 for NULL, 8 when the stored offset is
 * 0, else the stored offset. */
TLV_API int32_t tlv_array_optim_get_offset(const void *optim);

/**
 * Adds an element to an optim record at its write offset in constant time.
 * `capacity` counts from the first byte of the record.  A stored write
 * offset of 0 is first replaced by 8; that store stands even when the add is
 * then refused.
 * Refusals (TLV_RC_ERROR): NULL record; no room; a length of 65532 or more;
 * value NULL with a nonzero length.
 */
TLV_API int32_t tlv_array_optim_add_tlv(void *optim, uint32_t capacity, uint16_t type,
                                        uint16_t length, const void *value,
                                        uint8_t net_order);

/**
 * Returns the element at *cursor (the first one when *cursor is NULL) and
 * advances *cursor past it.  *value is set to the value bytes inside the
 * array, also for a length of 0.
 * Refusals (TLV_RC_ERROR, nothing written): a NULL argument; a count that is
 * not positive.
 */
TLV_API int32_t tlv_array_get_next_tlv(const void *array, uint16_t *type, uint16_t *length,
                                       const void **value, uint8_t net_order,
                                       const void **cursor);

/**
 * Finds the first element of `type`.  *value and *length are cleared first;
 * absence is TLV_RC_OK with *value NULL and *length 0.  A NULL array holds
 * nothing.  A walk refusal (a count of 2^31 or more) is returned as it is.
 * NULL `length` or `value` is refused with TLV_RC_ERROR.
 */
TLV_API int32_t tlv_array_find_tlv(const void *array, uint16_t type, uint16_t *length,
                                   const void **value, uint8_t net_order);

/**
 * Checks that the `size` bytes at `array` hold one complete 16-bit TLV
 * array: the count word, then exactly `count` elements, each header and
 * value inside the `size` bytes.
 *
 * Reading never goes past `size` bytes; the check allocates nothing, calls
 * no hook and takes one step per element.  Bytes after the array are
 * allowed: compare *end with the number of bytes received to refuse them.
 * Once the check has returned TLV_RC_OK, the count, size, walk and search of
 * this layout, given the same bytes, stay inside them.
 *
 * Returns TLV_RC_OK with *end = the array's byte size (what tlv_array_size_get returns
 * for it).
 * On failure *end receives where the fault is:
 *   TLV_RC_BAD_PARAM  `array` is NULL (*end 0);
 *   TLV_RC_TRUNCATED  fewer than 4 bytes (*end 0), or an element's
 *                     header or value runs past `size` (*end = the
 *                     offset of that element's header);
 *   TLV_RC_ERROR      a count of 2^31 or more (*end 0), which the readers
 *                     of the layouts do not all take alike; or
 *                     a length above 65531, which has no 16-bit element
 *                     size, or one that takes the array past 2^31 - 1
 *                     bytes, which the signed size query cannot return
 *                     (*end = the offset of that element's header).  Such
 *                     a length is refused even when it also runs past
 *                     `size`.
 * `end` may be NULL.
 */
TLV_API int32_t tlv_array_check(const void *array, uint32_t size, uint8_t net_order,
                                uint32_t *end);

/**
 * For a 16-bit TLV array that arrives in pieces (bare arrays back to back
 * on a stream, without frames): tells whether the `size` bytes received so
 * far at `array` hold the whole array, need more bytes, or cannot be the
 * beginning of an array of at most `largest` bytes (count word included; 0
 * means the largest the size queries can report, 2^31 - 1 bytes).
 *
 * The count word says how many elements follow, not how many bytes, so a
 * damaged length that stays within `largest` cannot be told from bytes
 * still to come: it shows as TLV_RC_TRUNCATED until `largest` bytes are
 * there.  Choose `largest` as the largest record the stream can carry, or
 * put the records into frames (<tlv/frame.h>), whose lengths are checked.
 *
 * Reads nothing past `size`, calls no hook and takes one step per element.
 * *need receives a number whose meaning the status gives:
 *   TLV_RC_OK         the array is complete: *need is its size (as
 *                     tlv_array_check's *end); bytes after it are not
 *                     looked at;
 *   TLV_RC_TRUNCATED  the bytes are the beginning of such an array: at
 *                     least *need more bytes are needed (1 or more; every
 *                     element still to come takes at least 4);
 *   TLV_RC_ERROR      damaged: a count of 2^31 or more, or one whose
 *                     elements cannot fit `largest` bytes (*need 0); or an
 *                     element length above 65531, or one after which the
 *                     elements the count still promises (4 bytes each at
 *                     least) cannot fit `largest` bytes (*need = the offset
 *                     of that element's header);
 *   TLV_RC_BAD_PARAM  `array` NULL with a nonzero size, `need` NULL, or a
 *                     nonzero `largest` below 4 (*need 0).
 */
TLV_API int32_t tlv_array_need(const void *array, uint32_t size, uint8_t net_order,
                               uint32_t largest, uint32_t *need);

TLV_END_DECLS

#endif /* TLV_ARRAY16_H */
