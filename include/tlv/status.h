/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: status codes, the byte-order flag and the support hooks.
 *
 * Every function of the library that can fail returns one of the TLV_RC_*
 * codes below as a signed 32-bit value; 0 is success.  Functions that compute
 * a size, a count or an offset return the number itself.
 *
 * The byte-order flag `net_order` taken by every array primitive is one
 * unsigned byte: 0 means the array's count, types and lengths are in host
 * byte order, any other value means network byte order (most significant
 * byte first).  Value bytes are never converted by the primitives.
 *
 * Support hooks.  The library allocates, releases, prints and asserts only
 * through the five functions declared at the end of this header.  They are
 * ordinary exported functions, and the library reaches them by name through
 * the dynamic symbol table: a host program replaces any of them by defining
 * a function of the same name and signature.  There is no registration call.
 * The TLV-array primitives call no hook at all.
 */
#ifndef TLV_STATUS_H
#define TLV_STATUS_H

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define TLV_API __attribute__((visibility("default"))) /**< marks an exported declaration */
/** checks a function's format string and values as printf's */
#define TLV_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define TLV_API                      /**< marks an exported declaration */
#define TLV_PRINTF_LIKE(fmt, first)  /**< checks a format string as printf's (GCC, Clang) */
#endif

#ifdef __cplusplus
#define TLV_BEGIN_DECLS extern "C" { /**< opens the C declarations (C linkage in C++) */
#define TLV_END_DECLS }              /**< closes what TLV_BEGIN_DECLS opened */
#else
#define TLV_BEGIN_DECLS              /**< opens the C declarations (C linkage in C++) */
#define TLV_END_DECLS                /**< closes what TLV_BEGIN_DECLS opened */
#endif

/* Status codes. */
#define TLV_RC_OK 0             /**< success */
#define TLV_RC_NO_MEMORY 1      /**< an allocation failed, or a caller's buffer is too small */
#define TLV_RC_ERROR 48         /**< an array primitive refused: NULL pointer, no room, empty walk */
#define TLV_RC_NOT_FOUND 71     /**< no entry, TLV or further element of the requested type */
#define TLV_RC_TRUNCATED 72     /**< a walk ran past the byte length given for the array */
#define TLV_RC_BAD_PARAM 73     /**< a required argument is NULL or of the wrong kind */
#define TLV_RC_ARRAY_FULL 74    /**< a fixed-capacity array field received too many elements */
#define TLV_RC_UNKNOWN_TYPE 109 /**< decoding skipped TLVs of unmapped types (when asked to report) */

TLV_BEGIN_DECLS

/**
 * Name of a status code: "TLV_RC_OK", "TLV_RC_NO_MEMORY", "TLV_RC_ERROR",
 * "TLV_RC_NOT_FOUND", "TLV_RC_TRUNCATED", "TLV_RC_BAD_PARAM",
 * "TLV_RC_ARRAY_FULL" or "TLV_RC_UNKNOWN_TYPE" for the eight codes above, and
 * "unknown" for any other value.  Never NULL; the text is static.
 */
TLV_API const char *tlv_status_name(int32_t status);

/**
 * tlvu_malloc: returns a new block of `size` bytes, or NULL.
 * The library's own definition returns malloc(size).
 */
TLV_API void *tlvu_malloc(uint32_t size);

/**
 * tlvu_free: releases `block`, which is `size` bytes long.  The library always
 * passes the length the block was allocated with, so a replacement allocator
 * may rely on it.  The library's own definition ignores `size`, does nothing
 * for a NULL block and otherwise calls free(block).
 */
TLV_API void tlvu_free(void *block, uint32_t size);

/**
 * tlvu_error_print: formats `format` and its values as vprintf does and writes
 * the text to standard output.  Returns the number of characters written,
 * negative on an output error.  Carries every error message of the library.
 */
TLV_API int32_t tlvu_error_print(const char *format, ...) TLV_PRINTF_LIKE(1, 2);

/**
 * tlvu_debug_print: receives the library's trace lines.  The library's own
 * definition writes nothing and returns 0.
 */
TLV_API int32_t tlvu_debug_print(const char *format, ...) TLV_PRINTF_LIKE(1, 2);

/**
 * tlvu_assert: told the truth value of a precondition the library checks
 * (nonzero = it holds).  The library's own definition does nothing.  The
 * library carries on after it returns, so its results never depend on it.
 */
TLV_API void tlvu_assert(uint8_t condition);

TLV_END_DECLS

#endif /* TLV_STATUS_H */
