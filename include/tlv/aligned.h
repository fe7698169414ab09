/*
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
 * contents trusted, every refusal TLV_RC_ERROR.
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

/* Aligned element size for a value of `len` bytes, mod 65536
 * (0, 1, 4, 5 give 4, 8, 8, 12). */
TLV_API uint16_t tlv_aligned_data_size_get(uint16_t len);

/* Element count; 0 for a NULL array. */
TLV_API uint32_t tlv_aligned_array_get_num_tlvs(const void *array, uint8_t net_order);

/* Total byte size, count included; 48 for a NULL array. */
TLV_API int32_t tlv_aligned_array_size_get(const void *array, uint8_t net_order);

/*
 * Adds an element after the last one, finding the end by walking.
 * Refusals (TLV_RC_ERROR, the array is left as it was): NULL array; no room;
 * a length above 65528; value NULL with a nonzero length.
 */
TLV_API int32_t tlv_aligned_array_add_tlv(void *array, int32_t capacity, uint16_t type,
                                          uint16_t len, const void *value,
                                          uint8_t net_order);

/*
 * Appends an element in constant time at *pos; *used counts the bytes in
 * use, count included.  While the count is 0 the function first sets *used
 * to 4 and *pos to byte 4; these stores stand even when the append is then
 * refused.  Refusals as for tlv_aligned_array_add_tlv, and NULL pos or used.
 */
TLV_API int32_t tlv_aligned_array_append_tlv(void *array, void **pos, int32_t *used,
                                             int32_t capacity, uint16_t type, uint16_t len,
                                             const void *value, uint8_t net_order);

/* Returns the element at *cursor (NULL: the first) and advances *cursor.
 * Refusals: a NULL argument; a count that is not positive. */
TLV_API int32_t tlv_aligned_array_get_next_tlv(const void *array, uint16_t *type,
                                               uint16_t *len, const void **value,
                                               uint8_t net_order, const void **cursor);

/* Finds the first element of `type`; absence is TLV_RC_OK with *value NULL
 * and *len 0.  NULL `len` or `value` is refused with TLV_RC_ERROR. */
TLV_API int32_t tlv_aligned_array_find_tlv(const void *array, uint16_t type, uint16_t *len,
                                           const void **value, uint8_t net_order);

/*
 * Repacks a packed 16-bit array `src` into the aligned array `dst`
 * (separate buffers; `capacity` is dst's size).  Headers are copied byte for
 * byte, so dst has src's byte order; `net_order` says how to read the count
 * and the lengths.  On a refusal (NULL buffer, no room, a length above 65528)
 * the elements already copied stay in dst and dst's count word is not
 * written.
 */
TLV_API int32_t tlv_convert_aligned(void *dst, int32_t capacity, const void *src,
                                    uint8_t net_order);

/* Repacks an aligned 16-bit array `src` into the packed array `dst`; the
 * mirror of tlv_convert_aligned, with the same refusals. */
TLV_API int32_t tlv_convert_unaligned(void *dst, int32_t capacity, const void *src,
                                      uint8_t net_order);

/* ---- 32-bit aligned array ------------------------------------------------ */

/* Nonzero selects the legacy form (see above).  0 at load. */
TLV_API extern uint8_t tlv32_aligned_legacy_mode;

/* Stores `mode` into tlv32_aligned_legacy_mode. */
TLV_API void tlv32_aligned_set_legacy_mode(uint8_t mode);

/* Aligned element size for a value of `len` bytes, mod 2^32
 * (0, 1, 4, 5 give 8, 12, 12, 16). */
TLV_API uint32_t tlv32_aligned_data_size_get(uint32_t len);

/* Element count; 0 for a NULL array. */
TLV_API uint32_t tlv32_aligned_array_get_num_tlvs(const void *array, uint8_t net_order);

/* Total byte size, count included; 48 for a NULL array.  Honours the legacy
 * mode. */
TLV_API int32_t tlv32_aligned_array_size_get(const void *array, uint8_t net_order);

/*
 * Adds an element after the last one, finding the end by walking.  Honours
 * the legacy mode.  Refusals (TLV_RC_ERROR, the array is left as it was):
 * NULL array; no room (including sizes beyond 32 bits); in the legacy form
 * with network order a length of 65536 or more; value NULL with a nonzero
 * length.
 */
TLV_API int32_t tlv32_aligned_array_add_tlv(void *array, uint32_t capacity, uint32_t type,
                                            uint32_t len, const void *value,
                                            uint8_t net_order);

/* Returns the element at *cursor (NULL: the first) and advances *cursor.
 * Honours the legacy mode.  Refusals: a NULL argument; a count of 0. */
TLV_API int32_t tlv32_aligned_array_get_next_tlv(const void *array, uint32_t *type,
                                                 uint32_t *len, const void **value,
                                                 uint8_t net_order, const void **cursor);

/* Repacks a packed 32-bit array into an aligned one (normal form only);
 * refusals and what survives them as for tlv_convert_aligned. */
TLV_API int32_t tlv32_convert_aligned(void *dst, uint32_t capacity, const void *src,
                                      uint8_t net_order);

/* Repacks an aligned 32-bit array (normal form only) into a packed one. */
TLV_API int32_t tlv32_convert_unaligned(void *dst, uint32_t capacity, const void *src,
                                        uint8_t net_order);

TLV_END_DECLS

#endif /* TLV_ALIGNED_H */
