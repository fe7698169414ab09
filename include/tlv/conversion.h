/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: width conversion of whole TLV arrays between the 16-bit layout
 * (tlv/array16.h) and the 32-bit layout (tlv/array32.h), guided by a
 * template table (tlv/template.h).
 *
 * Every input TLV yields one output TLV, in order, with the same type
 * (towards 16 bits: its low 16 bits).  For each TLV the table decides:
 *   - an entry with TLVU_EF_USERDEF: the direction's two callbacks below
 *     produce the new value;
 *   - an entry with a sub_table: the value is a nested array of the input's
 *     width, converted recursively under the sub-table;
 *   - anything else, including a type that no entry maps: the value is
 *     copied unchanged.
 * Types are matched as whole 32-bit words, group flags are not looked at.
 * Each level's byte order (input and output alike) is its table's
 * TLVU_TF_HOST_ORDER flag: set = host order, clear = network order.
 *
 * Failures midway (a callback's status, TLV_RC_NO_MEMORY for a temporary,
 * TLV_RC_ERROR, TLV_RC_BAD_PARAM) leave the output holding the elements
 * converted before the failing one (its count says how many) and *used_len
 * raised by 4 and their sizes; a library-allocated output stays allocated
 * and is the caller's, to release with tlvu_free(*out, *out_size).
 *
 * Decisions on input the layouts cannot express:
 *   - a user-defined TLV whose direction has a NULL callback fails the
 *     conversion at that element with TLV_RC_BAD_PARAM; the required-size
 *     functions count it as copied unchanged;
 *   - towards 16 bits a value longer than 65531 bytes (input, callback or
 *     nested result) fails the conversion at that element with
 *     TLV_RC_ERROR, nothing being written for it;
 *   - a nested array is read only within its TLV's value: one whose count
 *     word or elements run past the TLV's length fails the conversion with
 *     TLV_RC_ERROR (the required-size functions count it as copied
 *     unchanged).  The top-level input is trusted: its count and lengths
 *     are followed as stored.
 */
#ifndef TLV_CONVERSION_H
#define TLV_CONVERSION_H

#include <tlv/template.h>

TLV_BEGIN_DECLS

/** The new length of a user-defined value (type and length as host values,
 * `value` inside the input array). */
typedef uint32_t (*tlvu_conv_length_fn)(uint32_t type, uint32_t length, const void *value);

/** Writes the new value into `destination`: exactly the length that the
 * direction's length callback returned, zero-filled beforehand (NULL for a
 * length of 0).  Nonzero aborts the conversion with that status. */
typedef int32_t (*tlvu_conv_fn)(uint32_t type, uint32_t length, const void *value,
                                void *destination);

/** @{ */
/** The callbacks of each direction: process-wide, NULL at load, set by the
 * application, never written by the library. */
TLV_API extern tlvu_conv_fn tlvu_conv_16to32_usrdef_callback_fn;
TLV_API extern tlvu_conv_length_fn tlvu_conv_16to32_usrdef_length_callback_fn;
TLV_API extern tlvu_conv_fn tlvu_conv_32to16_usrdef_callback_fn;
TLV_API extern tlvu_conv_length_fn tlvu_conv_32to16_usrdef_length_callback_fn;
/** @} */

/**
 * Converts the 16-bit array `in` into a 32-bit array.  With *out NULL the
 * library allocates exactly the required size and stores it in *out and
 * *out_size; otherwise *out is the caller's buffer of *out_size bytes, of
 * which the first required-size bytes are zeroed and written.  *used_len
 * (NULL: no counter) is raised by the bytes written, never reset.
 * TLV_RC_BAD_PARAM for a NULL in, table, out or out_size; TLV_RC_NO_MEMORY
 * when the caller's buffer is too small (nothing touched) or an allocation
 * fails (*out NULL, *out_size the required size).
 */
TLV_API int32_t tlv_conv_to_thirtytwo(const void *in, tlvu_template_table *table, void **out,
                                      uint32_t *out_size, uint32_t call_flags,
                                      uint32_t *used_len);

/** The mirror: a 32-bit array `in` into a 16-bit array. */
TLV_API int32_t tlv_conv_to_sixteen(const void *in, tlvu_template_table *table, void **out,
                                    uint32_t *out_size, uint32_t call_flags,
                                    uint32_t *used_len);

/** @{ */
/** Bytes of the array that tlv_conv_to_thirtytwo / tlv_conv_to_sixteen would
 * produce; TLV_RC_BAD_PARAM (73) for a NULL argument (73 is also a valid
 * size: pass valid pointers). */
TLV_API uint32_t tlv_req_size_thirtytwo(const void *in, tlvu_template_table *table);
TLV_API uint32_t tlv_req_size_sixteen(const void *in, tlvu_template_table *table);
/** @} */

TLV_END_DECLS

#endif /* TLV_CONVERSION_H */
