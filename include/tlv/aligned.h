/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: the 4-byte aligned TLV arrays, 16-bit and 32-bit.
 *
 * They are the packed arrays of tlv/array16.h and tlv/array32.h with every
 * element padded so that each element starts at a multiple of 4 bytes from
 * the start of the array:
 *
 *   16-bit element: type (2), length (2), value, 0..3 padding bytes
 *                   size 4 + length rounded up to 4; a value is at most
 *                   65528 bytes long (element size 65532)
 *   32-bit element: type (4), length (4), value, 0..3 padding bytes
 *                   size 8 + length rounded up to 4
 *
 * The count word and the header fields are in the byte order that
 * `net_order` selects.  Padding bytes are never written: they keep whatever
 * the buffer held.  Walks compare their index with the count as a signed
 * number, so a count with the top bit set walks no element.  Same other
 * conventions as the packed arrays: no state, no allocation, no hooks,
 * contents trusted, every refusal TLV_RC_ERROR.  Arrays received from
 * outside are checked first with tlv_aligned_array_check or
 * tlv32_aligned_array_check.
 *
 * Legacy form of the 32-bit aligned array: while the process-wide byte
 * tlv32_aligned_legacy_mode is nonzero, the 32-bit aligned add, get-next and
 * size operations in network order keep each header number as 16 bits in the
 * first two bytes of its 4-byte slot (most significant byte first, the other
 * two bytes written as zero and ignored when read).  In host order the mode
 * changes nothing.  An array must be read under the mode it was written in.
 * In that form a type is stored as its low 16 bits and a length of 65536 or
 * more is refused.  The repacking operations read and write the normal form
 * only: repacking an array in the legacy form is not supported.
 */
#ifndef TLV_ALIGNED_H
#define TLV_ALIGNED_H

#include <tlv/status.h>

TLV_BEGIN_DECLS

/* ---- 16-bit aligned array ------------------------------------------------ */

/** Aligned element size for a value of `len` bytes, mod 65536
 * (0, 1, 4, 5 give 4, 8, 8, 12). */
TLV_API uint16_t tlv_aligned_data_size_get(uint16_t len);

/** Element count; 0 for a NULL array. */
TLV_API uint32_t tlv_aligned_array_get_num_tlvs(const void *array, uint8_t net_order);

/** Total byte size, count included; 48 for a NULL array. */
TLV_API int32_t tlv_aligned_array_size_get(const void *array, uint8_t net_order);

/**
 * Adds an element after the last one, finding the end by walking.
 * Refusals (TLV_RC_ERROR, the array is left as it was): NULL array; no room;
 * a length above 65528; value NULL with a nonzero length.
 */
TLV_API int32_t tlv_aligned_array_add_tlv(void *array, int32_t capacity, uint16_t type,
                                          uint16_t len, const void *value,
                                          uint8_t net_order);

/**
 * Appends an element in constant time at *pos; *used counts the bytes in
 * use, count included.  While the count is 0 the function first sets *used
 * to 4 and *pos to byte 4; these stores stand even when the append is then
 * refused.  Refusals as for tlv_aligned_array_add_tlv, and NULL pos or used.
 */
TLV_API int32_t tlv_aligned_array_append_tlv(void *array, void **pos, int32_t *used,
                                             int32_t capacity, uint16_t type, uint16_t len,
                                             const void *value, uint8_t net_order);

/** Returns the element at *cursor (NULL: the first) and advances *cursor.
 * Refusals: a NULL argument; a count that is not positive. */
TLV_API int32_t tlv_aligned_array_get_next_tlv(const void *array, uint16_t *type,
                                               uint16_t *len, const void **value,
                                               uint8_t net_order, const void **cursor);

/** Finds the first element of `type`; absence is TLV_RC_OK with *value NULL
 * and *len 0.  NULL `len` or `value` is refused with TLV_RC_ERROR. */
TLV_API int32_t tlv_aligned_array_find_tlv(const void *array, uint16_t type, uint16_t *len,
                                           const void **value, uint8_t net_order);

/**
 * Repacks a packed 16-bit array `src` into the aligned array `dst`
 * (separate buffers; `capacity` is dst's size).  Headers are copied byte for
 * byte, so dst has src's byte order; `net_order` says how to read the count
 * and the lengths.  On a refusal (NULL buffer, no room, a length above 65528)
 * the elements already copied stay in dst and dst's count word is not
 * written.
 */
TLV_API int32_t tlv_convert_aligned(void *dst, int32_t capacity, const void *src,
                                    uint8_t net_order);

/** Repacks an aligned 16-bit array `src` into the packed array `dst`; the
 * mirror of tlv_convert_aligned, with the same refusals. */
TLV_API int32_t tlv_convert_unaligned(void *dst, int32_t capacity, const void *src,
                                      uint8_t net_order);

/**
 * Checks that the `size` bytes at `array` hold one complete 16-bit aligned
 * array: the count word, then exactly `count` elements, each header, value
 * and padding inside the `size` bytes (the last element's padding too).
 *
 * Reading never goes past `size` bytes; the check allocates nothing, calls
 * no hook and takes one step per element.  Bytes after the array are
 * allowed: compare *end with the number of bytes received to refuse them.
 * Once the check has returned TLV_RC_OK, the count, size, walk and search of
 * this layout, given the same bytes, stay inside them.
 *
 * Returns TLV_RC_OK with *end = the array's byte size, padding included (what
 * tlv_aligned_array_size_get returns for it).
 * On failure *end receives where the fault is:
 *   TLV_RC_BAD_PARAM  `array` is NULL (*end 0);
 *   TLV_RC_TRUNCATED  fewer than 4 bytes (*end 0), or an element's
 *                     header, value or padding runs past `size` (*end = the
 *                     offset of that element's header);
 *   TLV_RC_ERROR      a count of 2^31 or more (*end 0), which the readers
 *                     of the layouts do not all take alike; or
 *                     a length above 65528, whose aligned size does not
 *                     fit 16 bits, or one that takes the array past
 *                     2^31 - 1 bytes, which the signed size query cannot
 *                     return
 *                     (*end = the offset of that element's header).  Such
 *                     a length is refused even when it also runs past
 *                     `size`.
 * `end` may be NULL.
 */
TLV_API int32_t tlv_aligned_array_check(const void *array, uint32_t size, uint8_t net_order,
                                        uint32_t *end);

/* ---- 32-bit aligned array ------------------------------------------------ */

/** Nonzero selects the legacy form (see above).  0 at load. */
TLV_API extern uint8_t tlv32_aligned_legacy_mode;

/** Stores `mode` into tlv32_aligned_legacy_mode. */
TLV_API void tlv32_aligned_set_legacy_mode(uint8_t mode);

/** Aligned element size for a value of `len` bytes, mod 2^32
 * (0, 1, 4, 5 give 8, 12, 12, 16). */
TLV_API uint32_t tlv32_aligned_data_size_get(uint32_t len);

/** Element count; 0 for a NULL array. */
TLV_API uint32_t tlv32_aligned_array_get_num_tlvs(const void *array, uint8_t net_order);

/** Total byte size, count included; 48 for a NULL array.  Honours the legacy
 * mode. */
TLV_API int32_t tlv32_aligned_array_size_get(const void *array, uint8_t net_order);

/**
 * Adds an element after the last one, finding the end by walking.  Honours
 * the legacy mode.  Refusals (TLV_RC_ERROR, the array is left as it was):
 * NULL array; no room (including sizes beyond 32 bits); in the legacy form
 * with network order a length of 65536 or more; value NULL with a nonzero
 * length.
 */
TLV_API int32_t tlv32_aligned_array_add_tlv(void *array, uint32_t capacity, uint32_t type,
                                            uint32_t len, const void *value,
                                            uint8_t net_order);

/** Returns the element at *cursor (NULL: the first) and advances *cursor.
 * Honours the legacy mode.  Refusals: a NULL argument; a count of 0. */
TLV_API int32_t tlv32_aligned_array_get_next_tlv(const void *array, uint32_t *type,
                                                 uint32_t *len, const void **value,
                                                 uint8_t net_order, const void **cursor);

/** Repacks a packed 32-bit array into an aligned one (normal form only);
 * refusals and what survives them as for tlv_convert_aligned. */
TLV_API int32_t tlv32_convert_aligned(void *dst, uint32_t capacity, const void *src,
                                      uint8_t net_order);

/** Repacks an aligned 32-bit array (normal form only) into a packed one. */
TLV_API int32_t tlv32_convert_unaligned(void *dst, uint32_t capacity, const void *src,
                                        uint8_t net_order);

/**
 * Checks that the `size` bytes at `array` hold one complete 32-bit aligned
 * array: the count word, then exactly `count` elements, each header, value
 * and padding inside the `size` bytes (the last element's padding too).
 *
 * Header fields are read under the legacy mode exactly as
 * tlv32_aligned_array_get_next_tlv reads them: in the legacy form with
 * network order a length is the 16-bit number in the first half of its
 * slot, so every length read there is one the form represents (at most
 * 65535), and the two ignored bytes of each slot are not looked at.  An
 * array must be checked under the mode it will be read in.
 *
 * Reading never goes past `size` bytes; the check allocates nothing, calls
 * no hook and takes one step per element.  Bytes after the array are
 * allowed: compare *end with the number of bytes received to refuse them.
 * Once the check has returned TLV_RC_OK, the count, size, walk and search of
 * this layout, given the same bytes, stay inside them.
 *
 * Returns TLV_RC_OK with *end = the array's byte size, padding included (what
 * tlv32_aligned_array_size_get returns for it under the same mode).
 * On failure *end receives where the fault is:
 *   TLV_RC_BAD_PARAM  `array` is NULL (*end 0);
 *   TLV_RC_TRUNCATED  fewer than 4 bytes (*end 0), or an element's
 *                     header, value or padding runs past `size` (*end = the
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
TLV_API int32_t tlv32_aligned_array_check(const void *array, uint32_t size,
                                          uint8_t net_order, uint32_t *end);

TLV_END_DECLS

#endif /* TLV_ALIGNED_H */
