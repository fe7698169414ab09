/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: the rules of one value in a 16-bit TLV array, written once for
 * every reader and writer of such arrays: the library's template-table
 * engine, the codecs that tlvc(1) generates (through <tlv/compiled.h>),
 * the schema checker and tlvdump.
 *
 *   - header fields and scalars: 16- and 32-bit numbers in network or host
 *     order, the host-order test, the byte swap of a 2-, 4- or 8-byte
 *     scalar (a 64-bit one as two 32-bit halves, the high one first);
 *   - appending: the longest value (TLV_ARRAY16_MAX_LENGTH), the capacity
 *     test of one element or of a run of equal ones, the element header;
 *   - the bounded walk: the step over one received element within the
 *     bytes a caller allows;
 *   - storing a received value into a field: a plain value (of the field's
 *     length or another), a string, a group member.
 *
 * Not for applications: it is installed as a detail of <tlv/compiled.h>
 * and <tlv/tlv.hpp>.  Everything is static inline, nothing is exported,
 * and it compiles as C99 and as C++.  A byte order flag `net` is nonzero
 * for network order.
 */
#ifndef TLV_DETAIL_WIRE16_H
#define TLV_DETAIL_WIRE16_H

#include <arpa/inet.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <tlv/array16.h>

#ifdef __cplusplus
#define TLV_WIRE_INT(type, x) static_cast<type>(x)          /**< a number conversion in C and C++ */
#define TLV_WIRE_CAST(type, x) reinterpret_cast<type>(x)    /**< a pointer cast in C and C++ */
#else
#define TLV_WIRE_INT(type, x) ((type)(x))  /**< a number conversion in C and C++ */
#define TLV_WIRE_CAST(type, x) ((type)(x)) /**< a pointer cast in C and C++ */
#endif

/* ---- numbers and scalars ------------------------------------------------- */

/** Whether this host keeps its numbers most significant byte first. */
static inline int tlv_wire_host_is_big_endian(void) { return htonl(1) == 1; }

/** Writes a 16-bit number at any address, in network order when `net`. */
static inline void tlv_wire_put16(uint8_t *at, uint16_t v, int net) {
    const uint16_t w = net ? htons(v) : v;
    memcpy(at, &w, 2);
}

/** Writes a 32-bit number at any address, in network order when `net`. */
static inline void tlv_wire_put32(uint8_t *at, uint32_t v, int net) {
    const uint32_t w = net ? htonl(v) : v;
    memcpy(at, &w, 4);
}

/** Reads a 16-bit number written by tlv_wire_put16. */
static inline uint16_t tlv_wire_get16(const uint8_t *at, int net) {
    uint16_t v;
    memcpy(&v, at, 2);
    return net ? ntohs(v) : v;
}

/** Reads a 32-bit number written by tlv_wire_put32. */
static inline uint32_t tlv_wire_get32(const uint8_t *at, int net) {
    uint32_t v;
    memcpy(&v, at, 4);
    return net ? ntohl(v) : v;
}

/** Whether a value of `size` bytes is a scalar that byte order applies to. */
static inline int tlv_wire_is_scalar_size(int64_t size) {
    return size == 2 || size == 4 || size == 8;
}

/** Converts a 2-, 4- or 8-byte scalar at `at` between host and network
 * order in place (the conversion is its own inverse); other sizes stay. */
static inline void tlv_wire_swap(uint8_t *at, int64_t size) {
    if (size == 2) {
        tlv_wire_put16(at, tlv_wire_get16(at, 1), 0);
    } else if (size == 4) {
        tlv_wire_put32(at, tlv_wire_get32(at, 1), 0);
    } else if (size == 8 && !tlv_wire_host_is_big_endian()) {
        /* Most significant byte first: the halves swap places, each converted. */
        const uint32_t high = tlv_wire_get32(at, 1), low = tlv_wire_get32(at + 4, 1);
        tlv_wire_put32(at, low, 0);
        tlv_wire_put32(at + 4, high, 0);
    }
}

/** Copies `size` bytes (none when `size` is not positive), a scalar then
 * converted between host and network order when `swap`. */
static inline void tlv_wire_copy(uint8_t *to, const uint8_t *from, int64_t size, int swap) {
    if (size > 0) memcpy(to, from, TLV_WIRE_INT(size_t, size));
    if (swap) tlv_wire_swap(to, size);
}

/** The unsigned scalar of `size` bytes (1, 2, 4 or 8) at `at`, carried in
 * network order when `net`, else as this host stores it. */
static inline uint64_t tlv_wire_read_scalar(const uint8_t *at, int size, int net) {
    uint8_t b[8];
    uint16_t v16;
    uint32_t v32;
    uint64_t v64;
    memcpy(b, at, TLV_WIRE_INT(size_t, size));
    if (net) tlv_wire_swap(b, size);
    switch (size) {
    case 1: return b[0];
    case 2: memcpy(&v16, b, 2); return v16;
    case 4: memcpy(&v32, b, 4); return v32;
    default: memcpy(&v64, b, 8); return v64;
    }
}

/** Writes the low `size` bytes (1, 2, 4 or 8) of `bits` at `at` as
 * tlv_wire_read_scalar reads them. */
static inline void tlv_wire_write_scalar(uint8_t *at, uint64_t bits, int size, int net) {
    const uint8_t v8 = TLV_WIRE_INT(uint8_t, bits);
    const uint16_t v16 = TLV_WIRE_INT(uint16_t, bits);
    const uint32_t v32 = TLV_WIRE_INT(uint32_t, bits);
    switch (size) {
    case 1: memcpy(at, &v8, 1); break;
    case 2: memcpy(at, &v16, 2); break;
    case 4: memcpy(at, &v32, 4); break;
    default: memcpy(at, &bits, 8); break;
    }
    if (net) tlv_wire_swap(at, size);
}

/* ---- appending ----------------------------------------------------------- */

/** The element size of a value of `length` bytes: 4 + length in 16-bit
 * arithmetic, as the array defines it (it wraps above the longest value). */
static inline uint16_t tlv_wire_element_size(int64_t length) {
    return TLV_WIRE_INT(uint16_t, TLV_WIRE_INT(uint16_t, length) + 4);
}

/** Whether `elements` elements with values of `length` bytes each fit
 * after `used` bytes (count word included) of an array of `capacity`
 * bytes: a 16-bit TLV carries the value and the bytes in use after them
 * are at most the capacity.  Computed in 64 bits, so nothing wraps. */
static inline int tlv_wire_fit(int64_t used, int64_t elements, int64_t length, int64_t capacity) {
    return length >= 0 && length <= TLV_ARRAY16_MAX_LENGTH &&
           used + elements * (4 + length) <= capacity;
}

/** Whether one element with a value of `length` bytes fits (tlv_wire_fit). */
static inline int tlv_wire_fits(int64_t used, int64_t length, int64_t capacity) {
    return tlv_wire_fit(used, 1, length, capacity);
}

/** Writes an element header (type, length) at `at`, whose room has been
 * tested; returns where its value goes. */
static inline uint8_t *tlv_wire_write_header(uint8_t *at, uint16_t type, uint16_t length, int net) {
    tlv_wire_put16(at, type, net);
    tlv_wire_put16(at + 2, length, net);
    return at + 4;
}

/** The bytes a string field of `room` bytes sends: up to its first NUL,
 * all `room` of them (none for a room that is not positive) without one. */
static inline int32_t tlv_wire_string_length(const uint8_t *field, int32_t room) {
    const size_t n = room > 0 ? TLV_WIRE_INT(size_t, room) : 0;
    const void *nul = memchr(field, 0, n);
    return TLV_WIRE_INT(int32_t, nul != NULL ? TLV_WIRE_CAST(const uint8_t *, nul) - field
                                         : TLV_WIRE_INT(ptrdiff_t, n));
}

/* ---- the bounded walk ---------------------------------------------------- */

/** The bytes of an array that a walk may read, count word included.
 * `bounded` 0: no limit (a trusted array), kept apart from a bound of 0. */
typedef struct tlv_wire_limit {
    int bounded;    /**< 0: no limit */
    uint32_t bytes; /**< the bytes that may be read */
} tlv_wire_limit;

/** One received element. */
typedef struct tlv_wire_element {
    uint16_t type;        /**< the TLV's type */
    uint16_t length;      /**< its value's length */
    const uint8_t *value; /**< its value, inside the array */
} tlv_wire_element;

/** Whether a walk that has read `total` bytes went past the limit. */
static inline int tlv_wire_past(tlv_wire_limit limit, uint64_t total) {
    return limit.bounded && total > limit.bytes;
}

/** Whether the header of the next element, after `total` bytes walked
 * (count word included), lies within the limit. */
static inline int tlv_wire_header_within(tlv_wire_limit limit, uint64_t total) {
    return !tlv_wire_past(limit, total + 4);
}

/** Reads the element whose header is at `at` into *el; returns the bytes
 * walked after it, `total` + 4 + its length: a walk counts 4 + length an
 * element, so a value it hands out within the limit lies within it. */
static inline uint64_t tlv_wire_read(const uint8_t *at, uint64_t total, int net,
                                     tlv_wire_element *el) {
    el->type = tlv_wire_get16(at, net);
    el->length = tlv_wire_get16(at + 2, net);
    el->value = at + 4;
    return total + 4u + el->length;
}

/**
 * One step of a walk: the element whose header is at `at`, after `total`
 * bytes walked.  TLV_RC_TRUNCATED when its header lies past the limit
 * (nothing read, *after = `total`) or its value does (*el read, *after
 * past the limit); else TLV_RC_OK, *el the element and *after = `total` +
 * 4 + its length.
 */
static inline int32_t tlv_wire_step(const uint8_t *at, uint64_t total, tlv_wire_limit limit,
                                    int net, tlv_wire_element *el, uint64_t *after) {
    *after = total;
    if (!tlv_wire_header_within(limit, total)) return TLV_RC_TRUNCATED;
    *after = tlv_wire_read(at, total, net, el);
    return tlv_wire_past(limit, *after) ? TLV_RC_TRUNCATED : TLV_RC_OK;
}

/* ---- storing a received value -------------------------------------------- */

/**
 * Stores a plain value of `length` bytes into a field of `size` bytes:
 * under `endian` a 2-, 4- or 8-byte value is converted by its own length;
 * the smaller of the two lengths is copied, and the field's other bytes
 * keep their contents.
 */
static inline void tlv_wire_store_value(uint8_t *field, int32_t size, const uint8_t *value,
                                    int32_t length, int endian) {
    uint8_t scalar[8] = {0};
    const uint8_t *from = value;
    const int32_t n = size < length ? size : length;
    if (endian && tlv_wire_is_scalar_size(length)) {
        tlv_wire_copy(scalar, value, length, 1);
        from = scalar;
    }
    if (n > 0) memcpy(field, from, TLV_WIRE_INT(size_t, n));
}

/**
 * Stores a string of `length` bytes into a char[room] field (room > 0):
 * its bytes and a NUL, the first room - 1 bytes of a longer one, the rest
 * of the field zero-filled.  Returns the bytes kept (fewer than `length`:
 * the string was cut).
 */
static inline size_t tlv_wire_store_string(uint8_t *field, int32_t room, const uint8_t *value,
                                       uint16_t length) {
    const size_t r = TLV_WIRE_INT(size_t, room);
    const size_t n = length < r ? length : r - 1;
    if (n > 0) memcpy(field, value, n);
    memset(field + n, 0, r - n);
    return n;
}

/**
 * The part of a group's value that reaches one member of `size` bytes
 * (size > 0), `remaining` (> 0) bytes of the value being left: at most
 * `size` of them (a member the value covers in part gets the bytes
 * present), converted to host order under `convert`.
 */
static inline void tlv_wire_store_member(uint8_t *field, int64_t size, const uint8_t *from,
                                     int64_t remaining, int convert) {
    memcpy(field, from, TLV_WIRE_INT(size_t, size < remaining ? size : remaining));
    if (convert) tlv_wire_swap(field, size);
}

#endif /* TLV_DETAIL_WIRE16_H */
