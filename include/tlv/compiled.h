/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: the small steps that the codecs tlvc(1) generates are written
 * in.  Not for applications: the generated NAME.tlv.c includes it (the
 * generated header does not).  Everything here is static inline: nothing
 * is exported and nothing reads a table.  The generated sources name the
 * nesting levels of their codecs tlvc_MESSAGE_STEP (tlvc_route_nest): the
 * names here end in none of those steps.
 *
 * A generated codec writes and reads the engine's 16-bit TLV arrays
 * exactly as the engine does under the generated table: the same bytes,
 * lengths and statuses.  The steps below are the engine's rules on one
 * value (the 65531-byte limit, the capacity test, the count word of the
 * elements appended, the conversions of 2-, 4- and 8-byte scalars, the
 * partial copy of a value of another length, strings, groups) and the
 * bounded walk over received elements, each written once in
 * <tlv/detail/wire16.h>, which the engine shares.
 */
#ifndef TLV_COMPILED_H
#define TLV_COMPILED_H

#include <stddef.h>
#include <string.h>
#include <tlv/detail/wire16.h>
#include <tlv/template.h>

#ifdef __cplusplus
#define TLVC_CAST(type, x) reinterpret_cast<type>(x) /**< a pointer cast in C and C++ */
#define TLVC_INT(type, x) static_cast<type>(x)       /**< a number conversion in C and C++ */
#else
#define TLVC_CAST(type, x) ((type)(x)) /**< a pointer cast in C and C++ */
#define TLVC_INT(type, x) ((type)(x))  /**< a number conversion in C and C++ */
#endif

#ifdef __cplusplus
#define TLVC_ALIGNOF(type) alignof(type) /**< the alignment a type needs */
#else
#define TLVC_ALIGNOF(type) offsetof(struct { char c; type t; }, t) /**< the alignment a type needs */
#endif

/** The longest value a 16-bit TLV carries. */
#define TLVC_MAX_VALUE TLV_ARRAY16_MAX_LENGTH

/* ---- scalars ------------------------------------------------------------ */

/** Writes a 16-bit number in network order when `net` is set, else as it is. */
static inline void tlvc_put16(uint8_t *at, uint16_t v, int net) { tlv_wire_put16(at, v, net); }

/** Writes a 32-bit number in network order when `net` is set, else as it is. */
static inline void tlvc_put32(uint8_t *at, uint32_t v, int net) { tlv_wire_put32(at, v, net); }

/** Reads a 16-bit number written by tlvc_put16. */
static inline uint16_t tlvc_get16(const uint8_t *at, int net) { return tlv_wire_get16(at, net); }

/** Reads a 32-bit number written by tlvc_put32. */
static inline uint32_t tlvc_get32(const uint8_t *at, int net) { return tlv_wire_get32(at, net); }

/** Converts a scalar of 2, 4 or 8 bytes between host and network order in
 * place; other sizes stay as they are. */
static inline void tlvc_swap(uint8_t *at, int32_t size) { tlv_wire_swap(at, size); }

/** Copies `size` bytes, a scalar converted between host and network order
 * when `swap` is set. */
static inline void tlvc_copy(uint8_t *to, const uint8_t *from, int32_t size, int swap) {
    tlv_wire_copy(to, from, size, swap);
}

/** The bytes a string field of `room` bytes sends: up to its first NUL. */
static inline int32_t tlvc_string_length(const char *field, int32_t room) {
    return tlv_wire_string_length(TLVC_CAST(const uint8_t *, field), room);
}

/** The element size of a value of `length` bytes, in 16-bit arithmetic as
 * the array defines it. */
static inline int64_t tlvc_element_size(int64_t length) { return tlv_wire_element_size(length); }

/** Whether `offset` + k * `size` fits a signed 32-bit number, as the
 * engine requires of every element's offset. */
static inline int tlvc_offset_fits(int64_t offset, int64_t k, int64_t size) {
    const int64_t at = offset + k * size;
    return at >= INT32_MIN && at <= INT32_MAX;
}

/** Passes a structure the application gave as const to its callbacks,
 * which take it writable (they only read it when encoding). */
static inline void *tlvc_callback_arg(const void *p) {
    return TLVC_CAST(void *, TLVC_CAST(uintptr_t, p));
}

/* ---- encoding ------------------------------------------------------------ */

/** One TLV array being written.  `array` NULL measures only: every check
 * is made, nothing is written (a value that the engine would encode into
 * a buffer of its own before finding that it does not fit). */
typedef struct tlvc_out {
    uint8_t *array;   /**< the count word, or NULL */
    int32_t capacity; /**< bytes from the count word on */
    int32_t used;     /**< bytes in use, the count word included */
    uint32_t count;   /**< elements written */
    int net;          /**< count, types and lengths in network order */
    int zeroed;       /**< the bytes past `used` are zero already */
} tlvc_out;

/** Starts an array of `capacity` bytes at `array` (count word 0). */
static inline void tlvc_out_start(tlvc_out *o, uint8_t *array, int32_t capacity, int net,
                                  int zeroed) {
    o->array = array;
    o->capacity = capacity;
    o->used = 4;
    o->count = 0;
    o->net = net;
    o->zeroed = zeroed;
    if (array != NULL) memset(array, 0, 4);
}

/** Appends the header of a TLV of `length` bytes; *value receives where
 * its value goes (NULL when measuring).  TLV_RC_ERROR, nothing written,
 * when the value is too long or the element does not fit. */
static inline int32_t tlvc_open(tlvc_out *o, uint16_t type, int64_t length, uint8_t **value) {
    if (!tlv_wire_fits(o->used, length, o->capacity)) return TLV_RC_ERROR;
    *value = NULL;
    if (o->array != NULL)
        *value =
            tlv_wire_write_header(o->array + o->used, type, TLVC_INT(uint16_t, length), o->net);
    ++o->count;
    o->used += TLVC_INT(int32_t, 4 + length);
    return TLV_RC_OK;
}

/** Writes the count word of the elements appended, as the engine leaves it
 * after every element: called once when a level ends, whatever its status
 * (nothing reads the word before). */
static inline int32_t tlvc_out_end(const tlvc_out *o, int32_t rc) {
    if (o->array != NULL) tlvc_put32(o->array, o->count, o->net);
    return rc;
}

/** Appends a plain value of `size` bytes from `field`. */
static inline int32_t tlvc_put(tlvc_out *o, uint16_t type, const void *field, int32_t size,
                               int swap) {
    uint8_t *value;
    const int32_t rc = tlvc_open(o, type, size, &value);
    if (rc == TLV_RC_OK && value != NULL)
        tlvc_copy(value, TLVC_CAST(const uint8_t *, field), size, swap);
    return rc;
}

/** Appends a string field of `room` bytes: its bytes up to the first NUL.
 * TLV_RC_ERROR, nothing appended, when the field holds no NUL (its value
 * would not decode back). */
static inline int32_t tlvc_put_string(tlvc_out *o, uint16_t type, const char *field,
                                      int32_t room) {
    const int32_t length = tlvc_string_length(field, room);
    if (length >= room) return TLV_RC_ERROR;
    return tlvc_put(o, type, field, length, 0);
}

/** Appends the value a user-defined field's to_tlv_fn makes for `source`,
 * releasing it afterwards when the callback asks (its status otherwise). */
static inline int32_t tlvc_put_user(tlvc_out *o, uint16_t type, tlvu_to_tlv_fn fn,
                                    const void *source, int32_t endian) {
    void *v = NULL;
    int32_t length = 0, rc;
    uint8_t release = 0;
    uint8_t *value;
    const int32_t status = fn(tlvc_callback_arg(source), endian, &v, &length, &release);
    if (status != TLV_RC_OK) return status;
    if (length < 0 || length > TLV_ARRAY16_MAX_LENGTH || (length != 0 && v == NULL))
        rc = TLV_RC_ERROR;
    else
        rc = tlvc_open(o, type, length, &value);
    if (rc == TLV_RC_OK && value != NULL && length > 0)
        memcpy(value, v, TLVC_INT(size_t, length));
    if (release != 0) tlvu_free(v, TLVC_INT(uint32_t, length));
    return rc;
}

/** The length a user-defined field's length_fn reports, as an element. */
static inline int64_t tlvc_user_size(tlvu_length_fn fn, const void *source) {
    return tlvc_element_size(fn(tlvc_callback_arg(source)));
}

/** Where a nested value of `size` bytes is built in place: inside `o`
 * right after the TLV header, zero-filled; NULL when measuring. */
static inline uint8_t *tlvc_nested_place(tlvc_out *o, int64_t size) {
    uint8_t *at;
    if (o->array == NULL) return NULL;
    at = o->array + o->used + 4;
    if (!o->zeroed) memset(at, 0, TLVC_INT(size_t, size));
    return at;
}

/** Whether a nested value of `size` bytes is built in place: it is a
 * whole array (4 bytes or more), a TLV can carry it, and it fits. */
static inline int tlvc_nested_fits(const tlvc_out *o, int64_t size) {
    return size >= 4 && tlv_wire_fits(o->used, size, o->capacity);
}

/** Writes the header of a TLV whose room has been checked; returns where
 * its value goes. */
static inline uint8_t *tlvc_write_header(uint8_t *at, uint16_t type, uint16_t length, int net) {
    return tlv_wire_write_header(at, type, length, net);
}

/** Writes a plain value of `size` bytes from `field` as one TLV whose room
 * has been checked; returns where the next element goes. */
static inline uint8_t *tlvc_write_plain(uint8_t *at, uint16_t type, const void *field, int32_t size,
                                        int net, int swap) {
    uint8_t *value = tlvc_write_header(at, type, TLVC_INT(uint16_t, size), net);
    tlvc_copy(value, TLVC_CAST(const uint8_t *, field), size, swap);
    return value + size;
}

/** Moves an array on by `elements` elements of `bytes` bytes in all, which
 * were written directly after one capacity test. */
static inline void tlvc_out_advance(tlvc_out *o, uint32_t elements, int64_t bytes) {
    o->count += elements;
    o->used += TLVC_INT(int32_t, bytes);
}

/* ---- decoding ------------------------------------------------------------ */

/** Where a decode with a report keeps its first failure and its first
 * unmapped type, each as a path built from the level that meets it up to
 * the caller's array (each level above adds its step as the status comes
 * back through it).  It lives in the frame of the exported call. */
typedef struct tlvc_trail {
    const uint8_t *top;          /**< the caller's array: offsets count from here */
    tlvu_decode_report *failure; /**< the caller's report, which receives the failure */
    int32_t failure_top;         /**< -1: none; else the highest level whose step is known */
    int32_t unknown_top;         /**< the same for `unknown` */
    int unknown_seen;            /**< `unknown` holds the first unmapped type */
    /** The array each nesting level is walking, noted as the level starts
     * (a failure's position is counted in it). */
    const uint8_t *arrays[TLVU_MAX_NESTING + 1];
    /* A refusal that a level's store step noted (without a call, so that
     * its loop keeps its registers), made a path when the level ends. */
    const uint8_t *fault_value; /**< the refused element's value, or NULL */
    int32_t fault_reason;       /**< its tlvu_decode_reason */
    int32_t fault_entry;        /**< its entry */
    int64_t fault_length;       /**< the report's `length` */
    int64_t fault_expected;     /**< the report's `expected` */
    /* The first unmapped type skipped, as the level that skips it notes it
     * (its path is made when a level above or the call's end asks). */
    const uint8_t *skipped_value;  /**< its value, or NULL */
    const uint8_t *skipped_array;  /**< the array it lies in */
    int skipped_level;             /**< that array's nesting level */
    int skipped_net;               /**< that array's byte order */
    tlvu_decode_report unknown;    /**< the first unmapped type skipped */
} tlvc_trail;

/** What one decode carries down its nesting levels. */
typedef struct tlvc_decode_call {
    uint32_t flags;    /**< the call flags (TLVU_CF_STRICT, TLVU_CF_REPORT_UNKNOWN) */
    int refused;       /**< a level nested too deep */
    int tree_refused;  /**< a level refused a tree */
    tlvc_trail *trail; /**< the report's path, or NULL: nothing is recorded */
} tlvc_decode_call;

/** Notes the array that nesting level `level` (at most TLVU_MAX_NESTING)
 * walks, for the report of a failure in it. */
static inline void tlvc_enter(tlvc_decode_call *call, int level, const uint8_t *array) {
    if (call->trail != NULL) call->trail->arrays[level] = array;
}

/** The names a message's decode gives the steps of a report: one per
 * table entry, qualified by the message's name ("flow.src"), which a
 * nested level skips (`skip` characters: "src"). */
typedef struct tlvc_names {
    const char *const *qualified; /**< per entry, "message.field" */
    int32_t skip;                 /**< the length of "message." */
} tlvc_names;

/** The bytes of an array that may be read: `bounded` 0 means no limit. */
typedef tlv_wire_limit tlvc_limit;

/** The limit of a top-level call's `alloc` (0 or less: none). */
static inline tlvc_limit tlvc_limit_of_alloc(int32_t alloc) {
    tlvc_limit l;
    l.bounded = alloc > 0;
    l.bytes = alloc > 0 ? TLVC_INT(uint32_t, alloc) : 0;
    return l;
}

/** The limit of a nested array: its TLV's length. */
static inline tlvc_limit tlvc_limit_of(uint16_t length) {
    tlvc_limit l;
    l.bounded = 1;
    l.bytes = length;
    return l;
}

/** A walk over the elements of one array. */
typedef struct tlvc_walk {
    const uint8_t *array; /**< the array's count word */
    const uint8_t *next;  /**< where the next element's header is */
    uint64_t total;       /**< bytes walked, the count word included */
    tlvc_limit limit;     /**< the bytes that may be read */
    int net;              /**< count, types and lengths in network order */
} tlvc_walk;

/** One received element. */
typedef tlv_wire_element tlvc_element;

/** Starts a walk; TLV_RC_TRUNCATED when the count word lies past the
 * limit, else *count receives the count (signed). */
static inline int32_t tlvc_walk_start(tlvc_walk *w, const uint8_t *array, tlvc_limit limit,
                                      int net, int32_t *count) {
    w->array = array;
    w->next = array + 4;
    w->total = 4;
    w->limit = limit;
    w->net = net;
    if (limit.bounded && limit.bytes < 4) return TLV_RC_TRUNCATED;
    *count = TLVC_INT(int32_t, tlvc_get32(array, net));
    return TLV_RC_OK;
}

/** The next element; TLV_RC_TRUNCATED when its header or value lies past
 * the limit. */
static inline int32_t tlvc_walk_next(tlvc_walk *w, tlvc_element *el) {
    if (!tlv_wire_header_within(w->limit, w->total)) return TLV_RC_TRUNCATED;
    w->total = tlv_wire_read(w->next, w->total, w->net, el);
    w->next += 4u + el->length;
    return tlv_wire_past(w->limit, w->total) ? TLV_RC_TRUNCATED : TLV_RC_OK;
}

#if defined(__GNUC__)
/** A rare path, kept out of line: one copy per file serves every caller. */
#define TLVC_OUT_OF_LINE static __attribute__((noinline, cold, unused))
#else
#define TLVC_OUT_OF_LINE static inline /**< a rare path */
#endif

/* ---- decode reports ------------------------------------------------------ */

/* A decode with a report fills it as the engine's re-entrant decode does
 * (tlvu_table_convert_tlv_to_struct_report), its steps named.  Each step
 * below is called only on the way out of a failure (and for an unmapped
 * type under TLVU_CF_REPORT_UNKNOWN), returns the status it is given, and
 * does nothing when the call carries no trail.  They take an element as
 * the address of its value, in an array of byte order `net`, and read its
 * type and length again: the decode's own walk and element need not be
 * kept for them (nor their addresses taken), and stay in registers. */

/** The element whose value is at `value`, in an array of byte order `net`. */
static inline tlvc_element tlvc_element_at(const uint8_t *value, int net) {
    tlvc_element el;
    el.type = tlvc_get16(value - 4, net);
    el.length = tlvc_get16(value - 2, net);
    el.value = value;
    return el;
}

/** The name of entry `entry` at nesting level `level`. */
static inline const char *tlvc_step_name(const tlvc_names *names, int32_t entry, int level) {
    const char *q = names->qualified[entry];
    return level == 0 ? q : q + names->skip;
}

/** Sets step `level` of a report. */
static inline void tlvc_set_step(tlvu_decode_report *r, int level, int32_t entry, int32_t type,
                                 int32_t position, const char *name) {
    r->path[level].entry = entry;
    r->path[level].type = type;
    r->path[level].element = position;
    r->path[level].name = name;
}

/** Starts a path in `r`: its fault, its depth and its offset (-1: the
 * level above gives it). */
static inline void tlvc_start_path(tlvu_decode_report *r, int32_t reason, int64_t length,
                                   int64_t expected, int32_t depth, int32_t offset) {
    r->reason = reason;
    r->length = TLVC_INT(int32_t, length);
    r->expected = TLVC_INT(int32_t, expected);
    r->depth = depth;
    r->offset = offset;
}

/** The byte offset of `header` in the caller's array. */
static inline int32_t tlvc_offset_in(const tlvc_trail *t, const uint8_t *header) {
    return TLVC_INT(int32_t, header - t->top);
}

/** A refusal of the element at `header` (position `position` of its array
 * at level `level`; entry -1 when none maps it), unless one is recorded. */
TLVC_OUT_OF_LINE int32_t tlvc_refuse_at(tlvc_decode_call *call, int level, int32_t rc,
                                        int32_t reason, int64_t length, int64_t expected,
                                        int32_t entry, int32_t type, int32_t position,
                                        const uint8_t *header, const char *name) {
    tlvc_trail *t = call->trail;
    if (t == NULL || t->failure_top >= 0) return rc;
    tlvc_start_path(t->failure, reason, length, expected, level + 1,
                    tlvc_offset_in(t, header));
    tlvc_set_step(t->failure, level, entry, type, position, name);
    t->failure_top = level;
    return rc;
}

/** The position in its array of the element whose header is at `header`
 * (the elements before it are walked again: only a failure asks). */
static inline int32_t tlvc_position(const uint8_t *array, const uint8_t *header, int net) {
    const uint8_t *at = array + 4;
    int32_t k = 0;
    for (; at < header; ++k) at += 4u + tlvc_get16(at + 2, net);
    return k;
}

/** A refusal of the element of entry `entry` whose value is at `value`. */
TLVC_OUT_OF_LINE int32_t tlvc_refuse(tlvc_decode_call *call, int level, int32_t rc, int32_t reason,
                                     int64_t length, int64_t expected, const uint8_t *value,
                                     int net, const tlvc_names *names, int32_t entry) {
    if (call->trail == NULL) return rc;
    return tlvc_refuse_at(call, level, rc, reason, length, expected, entry,
                          tlvc_get16(value - 4, net),
                          tlvc_position(call->trail->arrays[level], value - 4, net), value - 4,
                          tlvc_step_name(names, entry, level));
}

/** A refusal of the element of entry `entry` whose value is at `value`,
 * noted by a level's store step (inline, without a call); the level makes
 * it a path when it ends (tlvc_fault_path). */
static inline int32_t tlvc_fault(tlvc_decode_call *call, int32_t rc, int32_t reason,
                                 int64_t length, int64_t expected, const uint8_t *value,
                                 int32_t entry) {
    tlvc_trail *t = call->trail;
    if (t != NULL && t->fault_value == NULL) {
        t->fault_value = value;
        t->fault_reason = reason;
        t->fault_entry = entry;
        t->fault_length = length;
        t->fault_expected = expected;
    }
    return rc;
}

/** Strict decoding: a string of `length` bytes that does not fit its
 * `room` bytes with its NUL, or that holds a NUL (tlvc_strict_string
 * refused it). */
static inline int32_t tlvc_fault_string(tlvc_decode_call *call, const uint8_t *value,
                                        int32_t length, int32_t room, int32_t entry) {
    if (length >= room)
        return tlvc_fault(call, TLV_RC_ERROR, TLVU_DR_STRING_TOO_LONG, length, room, value, entry);
    return tlvc_fault(call, TLV_RC_ERROR, TLVU_DR_STRING_NUL, 0, 0, value, entry);
}

/** Strict decoding: a plain value of the table-driven core (entry `at`
 * of `e`) that tlvc_store_plain refused, of the wrong length or received
 * twice. */
static inline int32_t tlvc_fault_plain(tlvc_decode_call *call, int32_t rc, const uint8_t *value,
                                       int32_t length, const tlvu_template_entry *e, int32_t at) {
    if (length != e[at].elem_sz)
        return tlvc_fault(call, rc, TLVU_DR_WRONG_LENGTH, length, e[at].elem_sz, value, at);
    return tlvc_fault(call, rc, TLVU_DR_RECEIVED_TWICE, 0, 0, value, at);
}

/** The refusal that the store step of `level` noted, as a path (the
 * level's names, byte order `net`); returns rc. */
TLVC_OUT_OF_LINE int32_t tlvc_fault_path(tlvc_decode_call *call, int level, int32_t rc,
                                         const tlvc_names *names, int net) {
    tlvc_trail *t = call->trail;
    const uint8_t *value;
    if (t == NULL || t->fault_value == NULL) return rc;
    value = t->fault_value;
    t->fault_value = NULL;
    return tlvc_refuse(call, level, rc, t->fault_reason, t->fault_length, t->fault_expected, value,
                       net, names, t->fault_entry);
}

/** A failure of the array at `level` as a whole (its count word, its
 * size, the bytes after its elements); a nested array's offset is that of
 * the element holding it, which the level above adds. */
TLVC_OUT_OF_LINE int32_t tlvc_refuse_array(tlvc_decode_call *call, int level, int32_t rc,
                                           int32_t reason, int64_t length, int64_t expected) {
    tlvc_trail *t = call->trail;
    if (t == NULL || t->failure_top >= 0) return rc;
    tlvc_start_path(t->failure, reason, length, expected, level, level == 0 ? 0 : -1);
    t->failure_top = level;
    return rc;
}

/** A walk at `level` (limit `limit`, byte order `net`) that failed: the
 * first element whose header or value runs past the limit, found by
 * walking again (the walk's own state is not asked for, so that it may
 * stay in registers). */
TLVC_OUT_OF_LINE int32_t tlvc_refuse_walk(tlvc_decode_call *call, int level, int32_t rc,
                                          tlvc_limit limit, int net) {
    const uint8_t *array, *header;
    int64_t end;
    int32_t k = 0;
    if (call->trail == NULL) return rc;
    array = call->trail->arrays[level];
    header = array + 4;
    for (;; ++k) {
        end = (header - array) + 4;
        if (end > limit.bytes) /* its header runs past */
            return tlvc_refuse_at(call, level, rc, TLVU_DR_TRUNCATED, end, limit.bytes, -1, -1, k,
                                  header, NULL);
        end += tlvc_get16(header + 2, net);
        if (end > limit.bytes) /* its value runs past */
            return tlvc_refuse_at(call, level, rc, TLVU_DR_TRUNCATED, end, limit.bytes, -1,
                                  tlvc_get16(header, net), k, header, NULL);
        header = array + end;
    }
}

/** An unmapped type skipped under TLVU_CF_REPORT_UNKNOWN, at `value` at
 * nesting level `level` (byte order `net`): the first one is noted, and
 * reported when nothing fails.  Inline and without a call, so that a
 * decode's loop keeps its registers. */
static inline void tlvc_note_skipped(tlvc_decode_call *call, int level, const uint8_t *value,
                                     int net) {
    tlvc_trail *t = call->trail;
    if (t == NULL || t->skipped_value != NULL) return;
    t->skipped_value = value;
    t->skipped_array = t->arrays[level];
    t->skipped_level = level;
    t->skipped_net = net;
}

/** The path of the unmapped type noted, from its own level. */
TLVC_OUT_OF_LINE void tlvc_skipped_path(tlvc_trail *t) {
    const uint8_t *value = t->skipped_value;
    const int net = t->skipped_net, level = t->skipped_level;
    if (value == NULL || t->unknown_seen) return;
    t->unknown_seen = 1;
    tlvc_start_path(&t->unknown, TLVU_DR_UNKNOWN_TYPE, 0, 0, level + 1,
                    tlvc_offset_in(t, value - 4));
    tlvc_set_step(&t->unknown, level, -1, tlvc_get16(value - 4, net),
                  tlvc_position(t->skipped_array, value - 4, net), NULL);
    t->unknown_top = level;
}

/** Adds the step of level `level` to `path` (top `*top`) when the level
 * below is the last one known. */
static inline void tlvc_add_step(const tlvc_trail *t, tlvu_decode_report *path, int32_t *top,
                                 int level, int32_t entry, tlvc_element el,
                                 int32_t position, const char *name) {
    if (*top != level + 1) return;
    tlvc_set_step(path, level, entry, el.type, position, name);
    *top = level;
    if (path->offset < 0) path->offset = tlvc_offset_in(t, el.value - 4);
}

/** A nested value (of entry `entry`, at `value`) that failed, or skipped
 * unmapped types (TLV_RC_UNKNOWN_TYPE): this level's step of that path. */
TLVC_OUT_OF_LINE int32_t tlvc_wrap(tlvc_decode_call *call, int level, int32_t rc,
                                   const uint8_t *value, int net, const tlvc_names *names,
                                   int32_t entry) {
    tlvc_trail *t = call->trail;
    const tlvc_element el = tlvc_element_at(value, net);
    const char *name;
    int32_t position;
    if (t == NULL) return rc;
    name = tlvc_step_name(names, entry, level);
    position = tlvc_position(t->arrays[level], value - 4, net);
    if (rc == TLV_RC_UNKNOWN_TYPE) {
        tlvc_skipped_path(t); /* one skipped at the level below */
        tlvc_add_step(t, &t->unknown, &t->unknown_top, level, entry, el, position, name);
    } else {
        tlvc_add_step(t, t->failure, &t->failure_top, level, entry, el, position, name);
    }
    return rc;
}

/** A nested array's failure that its size pass met and its decode will
 * report again: forgotten. */
TLVC_OUT_OF_LINE void tlvc_forget(tlvc_decode_call *call) {
    if (call->trail != NULL) call->trail->failure_top = -1;
}

/** Starts the trail of a decode of `array` into `report`. */
static inline void tlvc_trail_start(tlvc_trail *t, const void *array, tlvu_decode_report *report) {
    t->top = TLVC_CAST(const uint8_t *, array);
    t->failure = report;
    t->failure_top = t->unknown_top = -1;
    t->unknown_seen = 0;
    t->skipped_value = t->skipped_array = t->fault_value = NULL;
    t->skipped_level = t->skipped_net = 0;
}

/** Copies the fields of `from` and its steps to `to`. */
static inline void tlvc_copy_report(tlvu_decode_report *to, const tlvu_decode_report *from) {
    int32_t i;
    to->reason = from->reason;
    to->offset = from->offset;
    to->length = from->length;
    to->expected = from->expected;
    to->depth = from->depth;
    for (i = 0; i < from->depth; ++i) to->path[i] = from->path[i];
}

/** Completes the report after the call's status `rc`: the failure
 * recorded, the first unmapped type, or no reason; returns rc. */
TLVC_OUT_OF_LINE int32_t tlvc_trail_finish(tlvc_trail *t, int32_t rc) {
    tlvu_decode_report *r = t->failure;
    int32_t i;
    if (rc == TLV_RC_UNKNOWN_TYPE) tlvc_skipped_path(t); /* one skipped at the top level */
    if (rc != TLV_RC_OK && rc != TLV_RC_UNKNOWN_TYPE && t->failure_top >= 0) {
        /* Levels that added no step (none should remain) are named as unknown. */
        for (i = 0; i < t->failure_top && i < r->depth; ++i) tlvc_set_step(r, i, -1, -1, -1, NULL);
    } else if (rc == TLV_RC_UNKNOWN_TYPE && t->unknown_seen) {
        tlvc_copy_report(r, &t->unknown);
        for (i = 0; i < t->unknown_top && i < r->depth; ++i) tlvc_set_step(r, i, -1, -1, -1, NULL);
    } else {
        r->reason = TLVU_DR_NONE;
        r->offset = r->length = r->expected = r->depth = 0;
    }
    if (r->offset < 0) r->offset = 0;
    r->status = rc;
    return rc;
}

/** tlvc_store for a value whose length is not the field's: under `endian`
 * a 2-, 4- or 8-byte value is converted by its own length; the smaller of
 * the two lengths is copied, the field's other bytes keep their contents.
 * Out of line: one copy serves every field. */
TLVC_OUT_OF_LINE void tlvc_store_other_length(uint8_t *field, int32_t size, const tlvc_element *el,
                                              int endian) {
    tlv_wire_store_value(field, size, el->value, el->length, endian);
}

/** Stores a plain value into a field of `size` bytes as the engine's
 * single-field copy does (see tlvc_store_other_length for a value of
 * another length). */
static inline void tlvc_store(uint8_t *field, int32_t size, const tlvc_element *el, int endian) {
    if (el->length == size)  /* the common case: the field's own length */
        tlvc_copy(field, el->value, size, endian);
    else
        tlvc_store_other_length(field, size, el, endian);
}

/** Stores a string into a char[room] field: the bytes and a NUL (the first
 * room - 1 bytes of a longer value), the rest of the field zero-filled. */
static inline void tlvc_store_string(char *field, int32_t room, const tlvc_element *el) {
    (void)tlv_wire_store_string(TLVC_CAST(uint8_t *, field), room, el->value, el->length);
}

/** Whether entry `i` has been received at this level (a bit per entry). */
static inline int tlvc_seen(const uint32_t *seen, int i) { return (seen[i / 32] >> (i % 32)) & 1u; }

/** Records that entry `i` has been received at this level. */
static inline void tlvc_see(uint32_t *seen, int i) { seen[i / 32] |= 1u << (i % 32); }

/** Strict decoding: a plain value must have the field's length. */
static inline int32_t tlvc_strict_length(const tlvc_element *el, int64_t expected) {
    return el->length == expected ? TLV_RC_OK : TLV_RC_ERROR;
}

/** Strict decoding: a string must fit with its NUL and hold no NUL. */
static inline int32_t tlvc_strict_string(const tlvc_element *el, int32_t room) {
    if (el->length >= room) return TLV_RC_ERROR;
    if (el->length > 0 && memchr(el->value, 0, el->length) != NULL) return TLV_RC_ERROR;
    return TLV_RC_OK;
}

/** The part of a group's value that reaches one member of `size` bytes:
 * copied (the bytes present of a member the value covers in part) and,
 * under `convert`, turned to host order. */
static inline void tlvc_group_member(uint8_t *field, int32_t size, const uint8_t **from,
                                     int64_t *remaining, int convert) {
    if (*remaining <= 0) return;
    tlv_wire_store_member(field, size, *from, *remaining, convert);
    *from += size;
    *remaining -= size;
}

/* ---- the table-driven core of large messages ------------------------------- */

/* The single plain values of a large message (scalars and bytes[N]) are
 * handled through the entries of its generated table rather than code of
 * their own: type, size, offset and TLVU_EF_ENDIAN, which nothing writes. */

/** Whether a table entry's scalar is converted between host and network
 * order. */
static inline int tlvc_entry_swaps(const tlvu_template_entry *e) {
    return (e->flags & TLVU_EF_ENDIAN) != 0;
}

/** Appends the plain values of the `n` entries from `e` on, in order, from
 * structure `s`. */
static inline int32_t tlvc_put_plains(tlvc_out *o, const void *s, const tlvu_template_entry *e,
                                      int32_t n) {
    int32_t i, rc;
    for (i = 0; i < n; ++i)
        if ((rc = tlvc_put(o, TLVC_INT(uint16_t, e[i].type),
                           TLVC_CAST(const uint8_t *, s) + e[i].offset, e[i].elem_sz,
                           tlvc_entry_swaps(&e[i]))) != TLV_RC_OK)
            return rc;
    return TLV_RC_OK;
}

/** tlvc_copy for a size known only at run time: the common scalar sizes
 * copied as constants, so that no copy is a call. */
static inline void tlvc_copy_any(uint8_t *to, const uint8_t *from, int32_t size, int swap) {
    switch (size) {
    case 1: tlvc_copy(to, from, 1, 0); break;
    case 2: tlvc_copy(to, from, 2, swap); break;
    case 4: tlvc_copy(to, from, 4, swap); break;
    case 8: tlvc_copy(to, from, 8, swap); break;
    default: tlvc_copy(to, from, size, swap); break;
    }
}

/** Writes the plain values of the `n` entries from `e` on from structure
 * `s` at `at`, whose room has been tested; returns where the next element
 * goes. */
static inline uint8_t *tlvc_write_plains(uint8_t *at, const void *s, const tlvu_template_entry *e,
                                         int32_t n, int net) {
    int32_t i;
    for (i = 0; i < n; ++i) {
        uint8_t *value = tlvc_write_header(at, TLVC_INT(uint16_t, e[i].type),
                                           TLVC_INT(uint16_t, e[i].elem_sz), net);
        tlvc_copy_any(value, TLVC_CAST(const uint8_t *, s) + e[i].offset, e[i].elem_sz,
                      tlvc_entry_swaps(&e[i]));
        at = value + e[i].elem_sz;
    }
    return at;
}

/** The index of the entry of TLV type `type` among the `n` table-driven
 * ones that `by_type` lists by increasing type, or -1.  The entry after the
 * last one found (*next, of the table's `entries`) is tried first, as
 * values mostly come in declaration order. */
static inline int32_t tlvc_find_plain(const tlvu_template_entry *e, int32_t entries,
                                      const uint16_t *by_type, int32_t n, uint16_t type,
                                      int32_t *next) {
    int32_t lo = 0, hi = n;
    if (*next < entries && e[*next].type == type) return (*next)++;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (e[by_type[mid]].type < type)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == n || e[by_type[lo]].type != type) return -1;
    *next = by_type[lo] + 1;
    return by_type[lo];
}

/** No entry: a type that a direct index maps to none. */
#define TLVC_NO_ENTRY 0xffffu

/** tlvc_find_plain for types that lie close together: `by_type` has one
 * element per type up to `n` - 1, the index of its entry or TLVC_NO_ENTRY.
 * The index is read first: it is small, where the entries are not. */
static inline int32_t tlvc_find_plain_direct(const uint16_t *by_type, int32_t n, uint16_t type) {
    if (type >= n || by_type[type] == TLVC_NO_ENTRY) return -1;
    return by_type[type];
}

/** Stores a received plain value of entry `i` into structure `s` as code
 * of its own would: the strict checks (its length, received twice),
 * `counts`, the copy. */
static inline int32_t tlvc_store_plain(void *s, const tlvu_template_entry *e, int32_t i,
                                       const tlvc_element *el, int strict, uint32_t *seen,
                                       int32_t *counts) {
    uint8_t *field = TLVC_CAST(uint8_t *, s) + e[i].offset;
    if (strict) {
        if (el->length != e[i].elem_sz || tlvc_seen(seen, i)) return TLV_RC_ERROR;
        tlvc_see(seen, i);
    }
    if (counts != NULL) ++counts[i];
    if (el->length == e[i].elem_sz)
        tlvc_copy_any(field, el->value, e[i].elem_sz, tlvc_entry_swaps(&e[i]));
    else
        tlvc_store(field, e[i].elem_sz, el, tlvc_entry_swaps(&e[i]));
    return TLV_RC_OK;
}

#endif /* TLV_COMPILED_H */
