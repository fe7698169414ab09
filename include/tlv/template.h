/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: template tables, and the structure <-> 16-bit TLV array engine
 * that they drive (encoding, decoding, size calculation, single-field access
 * and the field iterator).
 *
 * A template table describes one C structure: for every TLV type the
 * structure exchanges it names the field, its size and how the value
 * travels.  A table is a header (tlvu_template_table) followed directly by
 * an array of entries (tlvu_template_entry) that ends with a terminator,
 * an entry whose elem_sz is -1.  On 32-bit x86 the header is 16 bytes and
 * each entry 48 bytes; applications declare tables in exactly this shape,
 * most easily with the macros below:
 *
 *   struct point { uint16_t x; uint32_t y; };
 *   struct msg {
 *       uint32_t id;                       -- network order on the wire
 *       int32_t  nsamples;                 -- how many of samples[] are used
 *       uint16_t samples[4];               -- up to 4 elements, one TLV each
 *       uint8_t  flag; uint32_t mask;      -- one TLV holding both
 *       struct point where;                -- a nested TLV array
 *       int32_t  nitems;
 *       uint32_t items[1];                 -- variable array, last field
 *   };
 *   static int32_t count_items(void *s) { return ((struct msg *)s)->nitems; }
 *
 *   static TLVU_TABLE(point_table, 2) = {
 *       TLVU_HEADER(struct point, 0, NULL), {
 *           TLVU_ENDIAN_FIELD(1, struct point, x),
 *           TLVU_ENDIAN_FIELD(2, struct point, y),
 *           TLVU_END } };
 *
 *   static TLVU_TABLE(msg_table, 6) = {
 *       TLVU_HEADER(struct msg, 0, NULL), {
 *           TLVU_ENDIAN_FIELD(1, struct msg, id),
 *           TLVU_COUNTED_ARRAY(2, struct msg, samples, TLVU_EF_ENDIAN),
 *           TLVU_GROUP_HEAD(3, struct msg, flag, TLVU_EF_ENDIAN),
 *           TLVU_GROUP_MEMBER(3, struct msg, mask),
 *           TLVU_NESTED(4, struct msg, where, TLVU_TABLE_PTR(point_table)),
 *           TLVU_VAR_ARRAY(5, struct msg, items, TLVU_EF_ENDIAN, count_items),
 *           TLVU_END } };
 *
 *   void *buf = NULL; int32_t len = 0, used;
 *   tlvu_table_convert_struct_to_tlv(&buf, &len, TLVU_TABLE_PTR(msg_table),
 *                                    &m, 0, &used, 0);
 *   ... send used bytes at buf ..., then tlvu_free(buf, len);
 *
 *   struct msg *back = NULL;
 *   tlvu_table_convert_tlv_to_struct((void **)&back, buf, used,
 *                                    TLVU_TABLE_PTR(msg_table), 0);
 *
 * Threads.  Decoding, single-field access and the field iterator may run at
 * the same time on any number of threads, on one table and on tables that
 * share sub-tables: every call counts the elements it places in its own
 * stack space and decides nothing from words it wrote into a table.  The
 * classic calls still write two words of the tables they use, so a
 * single-threaded caller reads what it always has: each entry's cur_idx
 * (the elements the last decode of that table placed into it, written when
 * that decode of the table ends, so that after a call the top-level entries
 * hold the top-level counts even where the table is reached again as its
 * own sub-table) and a group head's group_len (declare it -1; the total is
 * cached at first use).  They are written with relaxed atomic stores, so
 * sharing a table is no data race, but while calls run at the same time
 * cur_idx holds one of the racing calls' counts: read counts from
 * tlvu_table_convert_tlv_to_struct_r instead.  The re-entrant forms
 * (tlvu_table_convert_tlv_to_struct_r, tlvu_get_field_r) write nothing
 * outside the caller's memory and take const tables, which may then live in
 * read-only memory.  Encoding, the size calculation and the width conversion
 * only read a table once its group lengths are cached (or declared).
 * Decoding into one structure, or through one tlvu_field_itr, from two
 * threads at once is the caller's race, as for any memory.
 *
 * Byte limits.  The reading operations take `alloc`, the number of bytes of
 * the TLV array that may be read, its 4-byte count word included; 0 or less
 * means "no limit" (the array is trusted).  With a positive limit no
 * operation reads outside [array, array + alloc) whatever the array's bytes
 * say, given a valid table.  A nested array is always bounded by the length
 * of the TLV that holds it, a length of 0 included.  An array whose limit is
 * smaller than its 4-byte count word fails with TLV_RC_TRUNCATED; element
 * extents are checked as 4 + length, so a length field of 65532 or more can
 * never make a read pass the limit.
 *
 * Messages go to tlvu_error_print, traces to tlvu_debug_print, failed
 * preconditions to tlvu_assert (tlv/status.h).
 */
#ifndef TLV_TEMPLATE_H
#define TLV_TEMPLATE_H

#include <stddef.h>
#include <tlv/status.h>

TLV_BEGIN_DECLS

/* Entry flags (tlvu_template_entry.flags). */
#define TLVU_EF_ENDIAN 0x01     /**< 2-, 4- and 8-byte scalars travel in network order */
#define TLVU_EF_ARRAY 0x02      /**< fixed-capacity array: array_size / elem_sz elements */
#define TLVU_EF_VAR_ARRAY 0x04  /**< variable array at the end of the structure */
#define TLVU_EF_USERDEF 0x08    /**< value made and read by the entry's callbacks */
#define TLVU_EF_GROUP 0x10      /**< member of a group travelling in one TLV */
#define TLVU_EF_GROUP_HEAD 0x20 /**< with TLVU_EF_GROUP: the group's first member */
/**
 * A string in a `char member[N]` field (N >= 1), also as the elements of a
 * fixed or variable array.  This flag is libtlv's own: a table without it
 * sends the N bytes of the field as they are.
 *
 * Encoding sends the bytes before the field's first NUL, without the NUL;
 * a field whose N bytes hold no NUL is refused with TLV_RC_ERROR, since
 * such a value could not come back (the encoding fails there: a buffer
 * the library allocated is released, the caller's holds the elements
 * before it, as after any failure).  The encoded size (tlvu_table_size) counts such a field as N
 * bytes.  Decoding stores the bytes and a terminating NUL.  A received
 * value of N bytes or more keeps its first N - 1 bytes (and the NUL) with a
 * message, or is refused under TLVU_CF_STRICT, which also refuses a value
 * holding a NUL byte.  Not with TLVU_EF_ENDIAN, the group flags,
 * TLVU_EF_USERDEF or a sub_table (tlvu_table_check refuses them).
 */
#define TLVU_EF_STRING 0x40
/**
 * A bounded fixed array: with TLVU_EF_ARRAY, the number of elements the
 * field holds is the int32_t directly before it in the structure (at
 * offset - 4), as in `int32_t n; T member[K];`.  This flag is libtlv's
 * own: a fixed array without it sends all K elements and leaves the word
 * before it alone.
 *
 * Encoding and the size calculation (tlvu_table_size) take exactly that
 * many elements, the first ones of the field.  A count below 0 or above K
 * is refused: the encoding fails with TLV_RC_ERROR and one message,
 * "<operation>: entry[i] type[t]: count c outside 0 to K", and no element
 * of the array is written (a library buffer is released; the sizing of a
 * library buffer refuses it before anything is allocated; a caller's
 * buffer keeps the TLVs before that array, as after any failure), and
 * tlvu_table_size gives -1.  tlvu_table_size with a NULL structure counts
 * the array at its capacity, the most it can send.
 *
 * Decoding (all forms, at every nesting level, nested structures decoded
 * by single-field access and the iterator included) sets that int32_t to
 * the number of elements it placed into the field, 0 when none arrived
 * (an element beyond K fails the decode as for any fixed array), also when
 * the decode of that level fails after it started storing.
 *
 * Only with TLVU_EF_ARRAY and without TLVU_EF_VAR_ARRAY, on a field at an
 * offset of 4 or more that is a multiple of 4 (so that the count is an
 * aligned int32_t inside the structure): tlvu_table_check refuses any other
 * use.
 */
#define TLVU_EF_COUNTED 0x80

/* Table flags (tlvu_template_table.table_flags). */
#define TLVU_TF_HOST_ORDER 0x1 /**< this table's arrays use host order (else network) */

/**
 * Deepest nesting that the recursive operations accept: arrays nested up to
 * this many levels below the array the caller passes (the caller's array is
 * level 0, the value of one of its TLVs level 1, and so on).
 *
 * A table may reach itself again through its sub-tables (a recursive
 * structure), so nothing in a table bounds how deep received bytes nest.
 * Decoding and its size pass, single-field access and the iterator, encoding,
 * the size calculation and the width conversion in both directions
 * (conversions and required sizes) refuse an array nested deeper than this:
 * the call fails with TLV_RC_ERROR (tlvu_table_size with -1,
 * tlv_req_size_thirtytwo and tlv_req_size_sixteen with 0) and prints one
 * line through tlvu_error_print, "<operation>: nesting deeper than 64
 * levels", naming the operation that met the level (the re-entrant
 * decodes print their one line with the path instead, see
 * tlvu_table_convert_tlv_to_struct_report).  Nothing is written
 * outside the call's buffers and nothing it allocated is left behind (a
 * structure that the decoder allocated is the caller's, as after any other
 * failure).  The encoder and the size calculation count the levels of the
 * structure the same way, so a count_fn that never ends a recursive
 * structure is refused rather than followed.  The dump (tlvu_table_print)
 * does not descend into nested arrays.
 *
 * Stack: on the 32-bit target each nested level costs at most 0.5 KiB of
 * stack (measured: about 0.3 KiB for most operations, 0.47 KiB for
 * decoding, field access and the iterator), so every call at the limit
 * needs less than 56 KiB of stack (about 49 KiB measured for decoding, the
 * thread's own start-up included; the re-entrant decodes keep 2.2 KiB more
 * for the path of their report) and runs on a 256 KiB thread stack with
 * room to spare.  Of that, a decode keeps 8 KiB for the type indexes and
 * 4 KiB (1024 words) for the element counters of all its levels together,
 * on the stack of the outermost call, so no call allocates for its
 * bookkeeping.  A level that finds too little room for its type index
 * indexes what fits and looks the rest of its table up by a scan (the same
 * results, more time per element for very large tables); a prepared table
 * (tlvu_table_prepare) keeps whole indexes of its own and builds none per
 * call.
 *
 * Element counters: a decode (also of a nested value in single-field
 * access and the iterator) is linear in its input whatever the table's
 * shape.  Each nesting level takes, for its table, one word per entry from
 * its first to its last array entry when those are at most 64 entries, or
 * at most twice as many as its array entries, and otherwise two words per
 * array entry; under TLVU_CF_STRICT also one bit per entry of its table
 * (not at the top level of tlvu_table_convert_tlv_to_struct_r with
 * `counts`, which counts there).  A decode whose levels on the deepest
 * path of nested values of the received array need more than 1024 words
 * together is refused with TLV_RC_ERROR and the message
 * "tlvu_template_table_convert_tlv_to_struct: the element counters of this
 * array and the arrays nested in it need N words, more than the M left",
 * before anything is allocated or stored.  For example a table of up to 512
 * array entries placed anywhere decodes when its values do not nest, and a
 * strict decode of a table of up to 32768 entries without arrays.
 */
#define TLVU_MAX_NESTING 64

/* Call flags (last argument of the table-driven operations). */
#define TLVU_CF_CALLER_MEM 0x1     /**< the caller supplies the structure or buffer */
/**
 * Decoding reports skipped unmapped types: TLV_RC_UNKNOWN_TYPE once the
 * decode has ended, unless it failed otherwise.
 *
 * The classic calls (tlvu_table_convert_tlv_to_struct, tlvu_get_field, the
 * field iterator) keep their rule for nested values: a nested array that
 * holds an unmapped type is decoded to its end, and its TLV_RC_UNKNOWN_TYPE
 * then ends the decode of the levels above it ("bad subtable parse"), so
 * the TLVs after that nested value are not decoded.  The re-entrant forms
 * (tlvu_table_convert_tlv_to_struct_r, _bounded, _report, tlvu_get_field_r,
 * tlvu_get_field_report) and the codecs tlvc generates decode the whole
 * array at every level and report the unknown types at the end: a newer
 * writer's extra field inside a nested message costs nothing but the status.
 */
#define TLVU_CF_REPORT_UNKNOWN 0x2
/**
 * Strict decoding, for decoding (both forms), single-field access (both
 * forms) and the field iterator.  Where the lenient default stores what it
 * can and goes on, a strict call refuses, after one line through
 * tlvu_error_print that names the entry index, the type and the fault:
 *   - a plain field, array element or group whose TLV length differs from
 *     what the entry stores (elem_sz; a group's total length): TLV_RC_ERROR,
 *     nothing stored from that TLV;
 *   - a from_tlv_fn that returns nonzero: that status;
 *   - a field or group outside an array received more than once:
 *     TLV_RC_ERROR;
 *   - a TLVU_EF_STRING value that does not fit its field (N bytes or more)
 *     or that holds a NUL byte: TLV_RC_ERROR.
 *   - a nested value whose bytes are not exactly its elements (bytes left
 *     after its last counted element, a second element inside a value that
 *     counts one): TLV_RC_ERROR.  Only nested values are measured so: the
 *     array the caller passes is bounded by `alloc`, which may be larger.
 * A strict decode into caller memory zero-fills the structure first (the
 * size the decode needs, before init_fn), so that an absent field reads 0
 * as it does in memory the library allocates.  Unknown types are skipped
 * (or reported with TLVU_CF_REPORT_UNKNOWN) as without the flag.
 */
#define TLVU_CF_STRICT 0x4

/* Application callbacks.  `endian` is 1 when the entry has TLVU_EF_ENDIAN. */

/**
 * to_tlv: encodes `source` (the structure, or the element of an array
 * entry).  Sets *value_ptr and *value_len (NULL and 0 on entry) and sets
 * *free_value nonzero when the library is to release the value with
 * tlvu_free(value, length) after copying it.  Nonzero ends the encoding
 * with that status.  `endian` is 1 when the entry has TLVU_EF_ENDIAN.
 */
typedef int32_t (*tlvu_to_tlv_fn)(void *source, int32_t endian, void **value_ptr,
                                  int32_t *value_len, uint8_t *free_value);
/**
 * from_tlv: receives a TLV's value (inside the array, valid during the call
 * only) for `target` (the structure or element when decoding; the caller's
 * storage in single-field access).  `endian` is 1 when the entry has
 * TLVU_EF_ENDIAN.
 */
typedef int32_t (*tlvu_from_tlv_fn)(void *target, const void *value, int32_t length,
                                    int32_t endian);
/** length: the length of the value to_tlv will produce for `source`. */
typedef int32_t (*tlvu_length_fn)(void *source);
/** count: the number of elements of a variable array in `structure`. */
typedef int32_t (*tlvu_count_fn)(void *structure);
/** init: called by the decoder on every structure before values are stored,
 * with its size (growth included). */
typedef void (*tlvu_init_fn)(void *structure, int32_t size);

/** A table: its header, which the entries follow directly in memory. */
typedef struct tlvu_template_table tlvu_template_table;

/** One entry: twelve 32-bit words on the 32-bit target. */
typedef struct tlvu_template_entry {
    uint32_t type;               /**< TLV type (only values up to 65535 are matched) */
    int32_t elem_sz;             /**< field / element / member size; -1 ends the table */
    int32_t offset;              /**< byte offset of the field (of element 0) */
    uint32_t flags;              /**< TLVU_EF_* */
    tlvu_to_tlv_fn to_tlv_fn;    /**< TLVU_EF_USERDEF: encoder */
    tlvu_from_tlv_fn from_tlv_fn; /**< TLVU_EF_USERDEF: decoder */
    tlvu_length_fn length_fn;    /**< TLVU_EF_USERDEF: encoded length */
    tlvu_count_fn count_fn;      /**< TLVU_EF_VAR_ARRAY: element count */
    int32_t cur_idx;             /**< written by the decoder: elements placed */
    int32_t array_size;          /**< TLVU_EF_ARRAY: capacity in bytes */
    int32_t group_len;           /**< group head: -1, then the cached group length */
    tlvu_template_table *sub_table; /**< nested structure's table, or NULL */
} tlvu_template_entry;

/** The table header; the entries follow it directly in memory. */
struct tlvu_template_table {
    int32_t struct_size;   /**< size of the structure without variable parts */
    uint32_t reserved;     /**< never read or written by the library */
    tlvu_init_fn init_fn;  /**< may be NULL */
    uint32_t table_flags;  /**< TLVU_TF_* */
};

#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
/** The layout is an interface on the 32-bit target. */
typedef char tlvu_check_table_header_is_16_bytes[sizeof(tlvu_template_table) == 16 ? 1 : -1];
typedef char tlvu_check_table_entry_is_48_bytes[sizeof(tlvu_template_entry) == 48 ? 1 : -1];
#endif

/* ---- declaring tables ------------------------------------------------------
 *
 * TLVU_TABLE(name, n) declares `name` as a table with room for n entries and
 * the terminator; TLVU_TABLE_PTR(name) is the tlvu_template_table * that the
 * functions take.  The entry macros take the structure type and a member
 * name and fill in size and offset.
 */
/** Declares `name` as a table with room for n_entries entries and the
 * terminator. */
#define TLVU_TABLE(name, n_entries)                                                        \
    struct {                                                                               \
        tlvu_template_table header;                                                        \
        tlvu_template_entry entries[(n_entries) + 1];                                      \
    } name
/** The tlvu_template_table * that the functions take, for a table `name`. */
#define TLVU_TABLE_PTR(name) (&(name).header)

/* Counts the entry initialisers given to it (see TLVU_TABLE_OF). */
#ifdef __cplusplus
extern "C++" {
/** Typed by the number of entries in a braced list of entry initialisers;
 * only ever named inside sizeof, so it is declared and not defined. */
template <decltype(sizeof(0)) N>
char (&tlvu_entry_count_(const tlvu_template_entry (&)[N]))[N];
}
/** The number of entry initialisers among its arguments. */
#define TLVU_COUNT_ENTRIES(...) static_cast<int>(sizeof(tlvu_entry_count_({__VA_ARGS__})))
#else
/** The number of entry initialisers among its arguments. */
#define TLVU_COUNT_ENTRIES(...)                                                            \
    ((int)(sizeof((tlvu_template_entry[]){__VA_ARGS__}) / sizeof(tlvu_template_entry)))
#endif

/**
 * Defines `name` as a table of exactly the entries given, followed by the
 * terminator, which the macro adds:
 *
 *   static TLVU_TABLE_OF(point_table, TLVU_HEADER(struct point, 0, NULL),
 *                        TLVU_ENDIAN_FIELD(1, struct point, x),
 *                        TLVU_ENDIAN_FIELD(2, struct point, y));
 *
 * Prefer it to TLVU_TABLE(name, n): a count that is too small makes C drop
 * the entries beyond it, the terminator among them, with only a warning,
 * and every operation on the table then reads past its end; a count that
 * is too large leaves zero-filled entries (type 0, elem_sz 0) before the
 * terminator.  Here the count is the entries' own.  A table that names
 * itself or a table declared after it (a recursive structure) cannot count
 * itself this way, since its name is not yet declared where the count is
 * taken: declare those with TLVU_TABLE_TYPE.  At least one entry is needed.
 */
#define TLVU_TABLE_OF(name, header, ...)                                                   \
    TLVU_TABLE(name, TLVU_COUNT_ENTRIES(__VA_ARGS__)) = {header, {__VA_ARGS__, TLVU_END}}

/**
 * A table structure type with a tag, for tables that must be named before
 * they are defined.  A table may name itself as a sub-table in its own
 * initialiser (a recursive structure: the name is in scope there); tables
 * that name each other need one of them declared first, which takes a named
 * type:
 *
 *   TLVU_TABLE_TYPE(dir_table_type, 2);
 *   TLVU_TABLE_TYPE(file_table_type, 2);
 *   static struct file_table_type file_table;          -- C (C++: extern)
 *   static struct dir_table_type dir_table = {
 *       TLVU_HEADER(struct dir, 0, NULL), {
 *           TLVU_ENDIAN_FIELD(1, struct dir, id),
 *           TLVU_TRAILING_NESTED(2, struct dir, struct file,
 *                                TLVU_TABLE_PTR(file_table), count_files),
 *           TLVU_END } };
 *   static struct file_table_type file_table = { ... TLVU_TABLE_PTR(dir_table) ... };
 *
 * TLVU_TABLE_PTR works on tables of either form.
 */
#define TLVU_TABLE_TYPE(tag, n_entries)                                                    \
    struct tag {                                                                           \
        tlvu_template_table header;                                                        \
        tlvu_template_entry entries[(n_entries) + 1];                                      \
    }

/** Header: structure type, table flags, init function (or NULL). */
#define TLVU_HEADER(st, table_flags, init_fn) {TLVU_I32(sizeof(st)), 0, (init_fn), (table_flags)}

/* Helpers of the entry macros and of the accessors tlvc(1) generates,
 * spelt for C and for C++. */
#ifdef __cplusplus
#define TLVU_I32(x) static_cast<int32_t>(x)          /**< `x` as an int32_t */
#define TLVU_NO_OBJECT(st) static_cast<st *>(nullptr) /**< a null `st *`, for sizeof */
#define TLVU_CAST(type, p) reinterpret_cast<type>(p)  /**< pointer `p` as a `type` */
#else
#define TLVU_I32(x) ((int32_t)(x))                   /**< `x` as an int32_t */
#define TLVU_NO_OBJECT(st) ((st *)0)                  /**< a null `st *`, for sizeof */
#define TLVU_CAST(type, p) ((type)(p))                /**< pointer `p` as a `type` */
#endif
/** Size of `member` of structure type `st`. */
#define TLVU_MEMBER_SIZE(st, member) TLVU_I32(sizeof(TLVU_NO_OBJECT(st)->member))
/** Size of one element of the array `member` of structure type `st`. */
#define TLVU_ELEMENT_SIZE(st, member) TLVU_I32(sizeof(TLVU_NO_OBJECT(st)->member[0]))
/** Byte offset of `member` in structure type `st`. */
#define TLVU_OFFSET(st, member) TLVU_I32(offsetof(st, member))

/** Every word spelt out. */
#define TLVU_ENTRY(type, elem_sz, offset, flags, to_fn, from_fn, length_fn, count_fn,        \
                   array_size, sub_table)                                                  \
    {(type), (elem_sz), (offset), (flags), (to_fn), (from_fn), (length_fn), (count_fn), 0,  \
     (array_size), -1, (sub_table)}

/** A plain field: the member's bytes, converted under TLVU_EF_ENDIAN. */
#define TLVU_FIELD(type, st, member, flags)                                                \
    TLVU_ENTRY(type, TLVU_MEMBER_SIZE(st, member), TLVU_OFFSET(st, member), flags, NULL,    \
               NULL, NULL, NULL, 0, NULL)
/** A plain field whose scalar travels in network order (TLVU_EF_ENDIAN). */
#define TLVU_ENDIAN_FIELD(type, st, member) TLVU_FIELD(type, st, member, TLVU_EF_ENDIAN)
/** A string in a `char member[N]` field (TLVU_EF_STRING). */
#define TLVU_STRING_FIELD(type, st, member) TLVU_FIELD(type, st, member, TLVU_EF_STRING)
/** A fixed array of strings, `char member[K][N]`: one TLV per string. */
#define TLVU_STRING_ARRAY(type, st, member) TLVU_ARRAY(type, st, member, TLVU_EF_STRING)

/** A fixed array member (T member[N]): one TLV per element. */
#define TLVU_ARRAY(type, st, member, flags)                                                \
    TLVU_ENTRY(type, TLVU_ELEMENT_SIZE(st, member), TLVU_OFFSET(st, member),               \
               (flags) | TLVU_EF_ARRAY, NULL, NULL, NULL, NULL, TLVU_MEMBER_SIZE(st, member), \
               NULL)

/** A bounded fixed array member (`int32_t n; T member[K];`): the int32_t
 * before it says how many elements it holds (TLVU_EF_COUNTED). */
#define TLVU_COUNTED_ARRAY(type, st, member, flags)                                        \
    TLVU_ARRAY(type, st, member, (flags) | TLVU_EF_COUNTED)

/** A variable array, the structure's last member; count_fn gives its length. */
#define TLVU_VAR_ARRAY(type, st, member, flags, count_fn)                                  \
    TLVU_ENTRY(type, TLVU_ELEMENT_SIZE(st, member), TLVU_OFFSET(st, member),               \
               (flags) | TLVU_EF_VAR_ARRAY, NULL, NULL, NULL, (count_fn), 0, NULL)

/** A group: the head, then its members directly after it, all of one type. */
#define TLVU_GROUP_HEAD(type, st, member, flags)                                           \
    TLVU_FIELD(type, st, member, (flags) | TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD)
/** A group member, directly after its head or another member of its group. */
#define TLVU_GROUP_MEMBER(type, st, member) TLVU_FIELD(type, st, member, TLVU_EF_GROUP)

/* A nested structure member, and a fixed array of nested structures. */
/** A nested structure member, described by `sub_table`. */
#define TLVU_NESTED(type, st, member, sub_table)                                           \
    TLVU_ENTRY(type, TLVU_MEMBER_SIZE(st, member), TLVU_OFFSET(st, member), 0, NULL, NULL,  \
               NULL, NULL, 0, (sub_table))
/** A fixed array of nested structures, each described by `sub_table`. */
#define TLVU_NESTED_ARRAY(type, st, member, sub_table)                                     \
    TLVU_ENTRY(type, TLVU_ELEMENT_SIZE(st, member), TLVU_OFFSET(st, member), TLVU_EF_ARRAY, \
               NULL, NULL, NULL, NULL, TLVU_MEMBER_SIZE(st, member), (sub_table))
/** A bounded fixed array of nested structures (TLVU_EF_COUNTED). */
#define TLVU_COUNTED_NESTED_ARRAY(type, st, member, sub_table)                             \
    TLVU_ENTRY(type, TLVU_ELEMENT_SIZE(st, member), TLVU_OFFSET(st, member),               \
               TLVU_EF_ARRAY | TLVU_EF_COUNTED, NULL, NULL, NULL, NULL,                    \
               TLVU_MEMBER_SIZE(st, member), (sub_table))

/**
 * A variable array of nested structures that follows the structure `st` in
 * memory: element k is an `elem_st` at sizeof(st) + k * sizeof(elem_st),
 * described by `sub_table`, and count_fn(structure) gives the number of
 * elements.  C cannot declare a structure that holds an array of its own
 * type, so this is how a recursive structure (elem_st the same as st, its
 * own table as sub_table) is declared: every node is followed by its
 * elements, each of them by its own, so a chain of nodes lies in memory
 * one after another.
 *
 * What one flat block can hold: chains (one element per level), and lists
 * in which only the last element has elements of its own (a root with any
 * number of leaves, whose last leaf may again be such a root).  An element
 * that has elements of its own and is not the last of its array cannot be
 * laid out: its elements would lie where its next sibling is.  Encoding
 * refuses such a structure (an element that is not the last and whose own
 * count is not 0) and decoding refuses such input, both with TLV_RC_ERROR
 * and one message, the decode before anything is allocated.
 */
#define TLVU_TRAILING_NESTED(type, st, elem_st, sub_table, count_fn)                       \
    TLVU_ENTRY(type, TLVU_I32(sizeof(elem_st)), TLVU_I32(sizeof(st)), TLVU_EF_VAR_ARRAY,   \
               NULL, NULL, NULL, (count_fn), 0, (sub_table))

/** A user-defined value; its callbacks receive the whole structure. */
#define TLVU_USERDEF(type, flags, to_fn, from_fn, length_fn)                               \
    TLVU_ENTRY(type, 0, 0, (flags) | TLVU_EF_USERDEF, (to_fn), (from_fn), (length_fn), NULL, \
               0, NULL)

/** The terminator. */
#define TLVU_END {0, -1, 0, 0, NULL, NULL, NULL, NULL, 0, 0, 0, NULL}

/* ---- table check ------------------------------------------------------------ */

/**
 * Checks an application's table, and every sub-table it reaches (each once;
 * a table that reaches itself again describes a recursive structure and is
 * allowed), against the rules the engine relies on to stay inside the
 * structures and buffers it is given.  Only reads the tables; allocates
 * nothing; prints nothing when the table passes.
 *
 * Refused (the first breach found, in entry order, depth first through each
 * entry's sub-table):
 *   - a NULL table; a struct_size below 0;
 *   - an elem_sz below -1, or of 0 or less on an array entry; an array_size
 *     below 0;
 *   - a field that does not lie inside struct_size: a plain field or group
 *     member by its elem_sz, a nested structure by the larger of its elem_sz
 *     and its sub-table's struct_size, a fixed array by its array_size; a
 *     variable array that starts past struct_size; a negative offset;
 *   - group flags (TLVU_EF_GROUP or TLVU_EF_GROUP_HEAD) together with an
 *     array flag, TLVU_EF_USERDEF or a sub_table;
 *   - TLVU_EF_STRING together with TLVU_EF_ENDIAN, group flags,
 *     TLVU_EF_USERDEF or a sub_table, or on an elem_sz below 1;
 *   - TLVU_EF_COUNTED without TLVU_EF_ARRAY or with TLVU_EF_VAR_ARRAY, or
 *     on a field whose offset is below 4 or not a multiple of 4 (no aligned
 *     int32_t count before it);
 *   - a group member that does not directly follow its head or another
 *     member of its group; an entry that uses the type of an earlier entry
 *     outside that entry's group (a group uses its type once);
 *   - a group head whose group_len is neither -1 nor its members' total;
 *   - a variable part (a TLVU_EF_VAR_ARRAY entry without TLVU_EF_ARRAY, or
 *     a nested structure whose table has one) that is not the last field of
 *     its structure (another field ends after its offset), or a second one;
 *   - nested elements of an array whose sub-table's struct_size exceeds the
 *     elem_sz stride, or nested elements of a fixed array (TLVU_EF_ARRAY)
 *     with a variable part (they would grow into the next element);
 *   - sub-tables nested deeper than TLVU_MAX_NESTING levels.
 * A variable array of nested structures whose table has a variable part is
 * allowed: that is how a recursive structure is laid out (see
 * TLVU_TRAILING_NESTED).  A NULL count_fn, to_tlv_fn, from_tlv_fn or
 * length_fn is allowed (the engine skips the value or counts no elements).
 * The table's entries are read up to its terminator, which must be there.
 * The first 128 distinct sub-tables are remembered; beyond that a sub-table
 * reached again is checked again.  Time is quadratic in a table's entries
 * (the type rule compares each entry with those before it).
 *
 * Returns TLV_RC_OK, or TLV_RC_BAD_PARAM with *bad_entry set to the index of
 * the first entry of `table` that breaks a rule or leads to a sub-table that
 * does (-1 for the header of `table` itself or a NULL table; bad_entry may
 * be NULL), after one line through tlvu_error_print that names the path of
 * entry indexes and the rule, for example
 * "tlvu_table_check: entry [4][1]: type 3 already used by entry 0".
 */
TLV_API int32_t tlvu_table_check(const tlvu_template_table *table, int32_t *bad_entry);

/* ---- size calculation ------------------------------------------------------ */

/**
 * Byte size of the TLV array (count word included) that encoding `structure`
 * under `table` produces; 0 for a NULL table, -1 when the size does not fit
 * in 32 bits, the structure nests deeper than TLVU_MAX_NESTING or is a tree
 * that cannot be laid out flat (see TLVU_TRAILING_NESTED; one message, and
 * the tree is refused before it is sized, so the time is linear in the
 * structure), or holds a bounded array whose count it cannot send (see
 * TLVU_EF_COUNTED; one message).  Lengths count by their low 16 bits, as
 * in the array.
 */
TLV_API int32_t tlvu_table_size(tlvu_template_table *table, void *structure);

/* ---- encoding ----------------------------------------------------------------- */

/**
 * Encodes `structure` into a 16-bit TLV array that starts `prefix_len` bytes
 * into the buffer.  With *buf NULL or *buf_len 0 the library allocates
 * prefix_len + tlvu_table_size bytes (zero-filled) and stores them in *buf
 * and *buf_len; the caller releases them with tlvu_free(*buf, *buf_len).
 * Otherwise *buf is the caller's buffer of *buf_len bytes.  *used_len
 * receives the array's size (prefix excluded).
 *
 * Results: TLV_RC_OK; TLV_RC_NO_MEMORY; TLV_RC_ERROR when a TLV does not fit,
 * or when a value is longer than 65531 bytes (nothing is written for it),
 * or a bounded array's count lies outside 0 to its capacity
 * (TLVU_EF_COUNTED: none of its elements is written);
 * TLV_RC_BAD_PARAM for a NULL argument, a negative prefix_len, a caller's
 * buffer shorter than prefix_len + 4, or a size that overflows (all refused
 * before anything is written), or an element offset (offset + k * elem_sz)
 * that does not fit in 32 bits; or a to_tlv_fn's nonzero status.  After a
 * failure a library buffer is released (*buf NULL, *buf_len 0); a caller's
 * buffer keeps the TLVs appended before the failure.
 *
 * A group's value holds its members' fields only within the group's length
 * as cached in the head (group_len): a head declared with 0, or a member
 * changed after the length was cached, cannot make the packing pass its
 * block.  Nested values are encoded in place, straight into their TLV,
 * whenever the TLV fits (no temporary buffer or copy per nesting level; the
 * bytes are the same).  After a failure inside a nested value a caller's
 * buffer may therefore hold bytes past its used length, within *buf_len.
 */
TLV_API int32_t tlvu_table_convert_struct_to_tlv(void **buf, int32_t *buf_len,
                                                 tlvu_template_table *table, void *structure,
                                                 int32_t prefix_len, int32_t *used_len,
                                                 uint32_t call_flags);

/* ---- decoding ----------------------------------------------------------------- */

/**
 * Decodes `tlv_array` into a structure.  With *p_struct NULL the library
 * allocates the structure (zero-filled, the size that
 * tlvu_table_get_struct_size_from_tlv reports) and stores it in *p_struct
 * before the first value; from then on it is the caller's, also after a
 * failure, to release with tlvu_free(structure, size).  Otherwise *p_struct
 * is the caller's structure of at least that size.
 *
 * Results: TLV_RC_OK; TLV_RC_UNKNOWN_TYPE (with TLVU_CF_REPORT_UNKNOWN, when
 * unmapped TLVs were skipped); TLV_RC_TRUNCATED (the array runs past
 * `alloc`; nothing allocated); TLV_RC_ARRAY_FULL; TLV_RC_NO_MEMORY;
 * TLV_RC_BAD_PARAM (NULL argument, negative count, sizes or offsets that
 * overflow); TLV_RC_ERROR (an element walk refused, a tree that cannot be
 * laid out flat (see TLVU_TRAILING_NESTED), element counters that do not
 * fit (see TLVU_MAX_NESTING), a strict refusal); a
 * from_tlv_fn's status under TLVU_CF_STRICT.  Without TLVU_CF_STRICT a
 * caller's structure keeps its contents where the array has no TLV.
 */
TLV_API int32_t tlvu_table_convert_tlv_to_struct(void **p_struct, const void *tlv_array,
                                                 int32_t alloc, tlvu_template_table *table,
                                                 uint32_t call_flags);

/**
 * The re-entrant decode: as tlvu_table_convert_tlv_to_struct in every
 * byte stored, status and allocation, except that it writes nothing
 * outside the caller's memory: no cur_idx, no group_len (a group head
 * declared with -1 has its length computed per call), so the table may be
 * const data and any number of threads may decode with it at once.  Two
 * more differences: a failure prints one line, with its path (see
 * tlvu_table_convert_tlv_to_struct_report), and TLVU_CF_REPORT_UNKNOWN
 * does not stop at a nested value (see the flag).
 *
 * `counts` may be NULL; otherwise it has one slot per entry of `table`
 * (the entries before the terminator), and after the call, whatever its
 * status, counts[i] holds how many TLVs were stored into entry i: the
 * elements of an array entry; 0 or 1 for any other entry (more when it was
 * received more than once), so counts[i] > 0 is the presence of field i.
 * Only the top level is counted; nested structures are not.
 */
TLV_API int32_t tlvu_table_convert_tlv_to_struct_r(void **p_struct, const void *tlv_array,
                                                   int32_t alloc,
                                                   const tlvu_template_table *table,
                                                   uint32_t call_flags, int32_t *counts);

/**
 * The re-entrant decode with a bound on the structure it makes: as
 * tlvu_table_convert_tlv_to_struct_r, except that a structure (variable
 * parts included) of more than `max_size` bytes is refused with
 * TLV_RC_NO_MEMORY and the message
 * "tlvu_template_table_convert_tlv_to_struct: array: the structure needs N
 * bytes, more than the M it may take at offset 0", before anything is
 * allocated, written or
 * called (no init_fn, *p_struct unchanged); the size is found by the same
 * linear walk that sizes every decode.  The bound holds for library memory
 * and for a caller's structure alike, so a caller's structure of
 * `max_size` bytes is never written past.  A negative max_size is
 * TLV_RC_BAD_PARAM.
 *
 * Use it on received bytes: without a bound, each TLV of a variable array
 * (4 bytes when empty) makes the structure grow by the array's elem_sz, so
 * a decode may allocate many times its input (see SECURITY.md).
 */
TLV_API int32_t tlvu_table_convert_tlv_to_struct_bounded(void **p_struct, const void *tlv_array,
                                                         int32_t alloc,
                                                         const tlvu_template_table *table,
                                                         uint32_t call_flags, int32_t *counts,
                                                         int32_t max_size);

/* ---- decode reports -------------------------------------------------------------- */

/** Why a decode refused its array (tlvu_decode_report.reason). */
typedef enum tlvu_decode_reason {
    TLVU_DR_NONE = 0,           /**< no failure (TLV_RC_OK) */
    TLVU_DR_TRUNCATED = 1,      /**< an element, or a count word, runs past its bytes */
    TLVU_DR_WRONG_LENGTH = 2,   /**< strict: a value's length is not its field's */
    TLVU_DR_RECEIVED_TWICE = 3, /**< strict: a field outside an array came again */
    TLVU_DR_STRING_TOO_LONG = 4, /**< strict: a string leaves its field no room for the NUL */
    TLVU_DR_STRING_NUL = 5,     /**< strict: a string holds a NUL byte */
    TLVU_DR_ARRAY_FULL = 6,     /**< more elements than a fixed array holds */
    TLVU_DR_TREE = 7,           /**< an element with elements of its own is not the last */
    TLVU_DR_NESTING = 8,        /**< nested deeper than TLVU_MAX_NESTING levels */
    TLVU_DR_CAPACITY = 9,       /**< the structure needs more bytes than it may take */
    TLVU_DR_CALLBACK = 10,      /**< strict: a from_tlv_fn failed (its status in `status`) */
    TLVU_DR_UNKNOWN_TYPE = 11,  /**< with TLVU_CF_REPORT_UNKNOWN: an unmapped type skipped */
    TLVU_DR_EXTRA_BYTES = 12,   /**< strict: a nested value holds bytes after its elements */
    TLVU_DR_BAD_ARRAY = 13      /**< anything else: a negative count, offsets that overflow,
                                     element counters that do not fit, a refused walk */
} tlvu_decode_reason;

/** One level of a report's path: the element at that level. */
typedef struct tlvu_decode_step {
    int32_t entry;    /**< its entry's index in that level's table; -1 when none maps it */
    int32_t type;     /**< its TLV type; -1 when its header lies past the bytes */
    int32_t element;  /**< its position in its array, from 0 */
    const char *name; /**< the field's name when the decode knows it: NULL from the engine;
                           a static string from the codecs tlvc generates
                           (NAME_decode_report), "message.field" at level 0 */
} tlvu_decode_step;

/**
 * Where and why a decode failed.  The decode fills it whatever its
 * status: reason TLVU_DR_NONE and depth 0 after TLV_RC_OK.  The codecs
 * that tlvc generates fill it as the engine does for the same bytes and
 * flags, and name the steps of their fields.
 *
 * path[0] is the element of the caller's array, path[1] the element inside
 * its value, and so on to path[depth - 1], the offending element itself (or,
 * for a fault of a nested array as a whole, such as bytes left after its
 * elements, the element that holds it).  depth 0: the caller's array as a
 * whole (its count word, the size of the structure).  `offset` is the byte
 * offset of the offending element's header from the start of the caller's
 * array (its count word is at 0, the first element at 4), whatever level it
 * lies at (the steps past depth are left as they were).  `length` and
 * `expected` are the numbers the fault is about: a value's length and the
 * field's (a group's total); a string's length and its field's size; where
 * the element that runs past its bytes would end, from the start of its
 * own array, and the bytes there are; the structure's size and the bound;
 * the bytes after a nested value's elements and the bytes of its elements;
 * for a full array, the element's number (from 1) and the capacity; 0 when
 * unused.  A step whose entry is -1 and type -1 is an element whose header
 * lies past the bytes (its `element` is its position).  Only the first
 * failure is reported: a decode stops at it.  An unmapped type is reported
 * (the first one skipped, in element order as the decode meets them) only
 * when the decode otherwise succeeds.
 */
typedef struct tlvu_decode_report {
    int32_t status;  /**< the call's status */
    int32_t reason;  /**< a tlvu_decode_reason */
    int32_t offset;  /**< byte offset of the offending element in the caller's array */
    int32_t length;  /**< see above */
    int32_t expected; /**< see above */
    int32_t depth;   /**< steps in `path` */
    tlvu_decode_step path[TLVU_MAX_NESTING + 1]; /**< from the caller's array down */
} tlvu_decode_report;

/**
 * Formats `report` as one line, without a newline, into the `size` bytes at
 * `text` (always NUL-terminated when size > 0; cut when too short), and
 * returns the length the whole line needs (as snprintf does).  The path
 * comes first, each step as its name when it has one, else as
 * "entry[i] type[t]" ("type[t]" for an unmapped type, "element[k]" for an
 * element whose header lies past the bytes), joined by '.'; then the fault
 * and the offset, for example
 * "entry[2] type[3].entry[0] type[1]: length 2 differs from 16 at offset 37"
 * or, with names, "flow.src.addr: length 2 differs from 16 at offset 37".
 * A report of depth 0 starts with "array".  "ok" for TLVU_DR_NONE.
 */
TLV_API int32_t tlvu_decode_report_format(const tlvu_decode_report *report, char *text,
                                          uint32_t size);

/**
 * The re-entrant decode with a report: as tlvu_table_convert_tlv_to_struct_r
 * (max_size < 0) or tlvu_table_convert_tlv_to_struct_bounded (max_size 0 or
 * more), and `report` (may be NULL) receives where and why it failed.
 *
 * Messages of the re-entrant forms: a failure with a reason (anything but
 * NULL arguments and a failed allocation, which print nothing) prints one
 * line through tlvu_error_print, "tlvu_template_table_convert_tlv_to_struct:
 * " and the report's line (tlvu_decode_report_format), whatever level it
 * was found at: the levels above a nested failure, and the size pass that
 * finds it first, add nothing.  So a full fixed array or a negative count,
 * which the classic call only asserts, print their line too.  The notices
 * of a lenient decode that goes on (a value cut to its field, a value of
 * another length) print as in the classic call.  An unmapped type prints
 * nothing.  The classic calls keep their messages, one per level that
 * meets the failure (a damaged nested length: the size pass's, the nested
 * decode's and "bad subtable parse").
 */
TLV_API int32_t tlvu_table_convert_tlv_to_struct_report(void **p_struct, const void *tlv_array,
                                                        int32_t alloc,
                                                        const tlvu_template_table *table,
                                                        uint32_t call_flags, int32_t *counts,
                                                        int32_t max_size,
                                                        tlvu_decode_report *report);

/** The structure size that decoding `tlv_array` needs: struct_size plus the
 * growth of variable arrays, nested ones included.  `alloc` 0 = no limit. */
TLV_API int32_t tlvu_table_get_struct_size_from_tlv(int32_t *size, const void *tlv_array,
                                                    uint32_t alloc,
                                                    tlvu_template_table *table);

/* ---- single-field access and the field iterator -------------------------------- */

/**
 * Stores the value of the first TLV of type `tlv_type` (low 16 bits) into
 * `target`, as decoding would store it into the field (a group: every member
 * at target + its offset - the head's offset; a nested structure: decoded in
 * place).  Array entries are read with the iterator.  A missing TLV, a
 * truncation or a refused walk all give TLV_RC_NOT_FOUND (the message names
 * the cause); a from_tlv_fn's status is returned.
 *
 * `target` must hold the entry's own size: its elem_sz, and for a nested
 * structure the larger of elem_sz and the sub-table's struct_size.  A
 * nested value whose variable parts (received elements) would need more is
 * refused with TLV_RC_ERROR before anything is written, with the messages
 * "tlvu_template_table_convert_tlv_to_struct: the structure needs N bytes,
 * more than the M it may take" and "tlvu_template_get_field: bad subtable
 * parse"; values that fit are stored as before.
 */
TLV_API int32_t tlvu_get_field(void *target, const void *tlv_array, int32_t alloc,
                               uint32_t tlv_type, uint32_t call_flags,
                               tlvu_template_table *table);

/** The re-entrant single-field access: as tlvu_get_field, but it writes
 * nothing outside the caller's memory (no cur_idx, no group_len), so the
 * table may be const data shared by any number of threads.  A failure in
 * the element's value, or a walk that meets the end of the bytes, prints
 * one line as tlvu_table_convert_tlv_to_struct_report does (naming
 * "tlvu_template_get_field"); an element that is not there prints the
 * classic "rcode" line; statuses are tlvu_get_field's. */
TLV_API int32_t tlvu_get_field_r(void *target, const void *tlv_array, int32_t alloc,
                                 uint32_t tlv_type, uint32_t call_flags,
                                 const tlvu_template_table *table);

/** tlvu_get_field_r with a report (may be NULL) of where and why it
 * failed, as tlvu_table_convert_tlv_to_struct_report.  A missing element
 * is TLV_RC_NOT_FOUND with reason TLVU_DR_NONE; a walk that meets the end
 * of the bytes is TLV_RC_NOT_FOUND too, with reason TLVU_DR_TRUNCATED. */
TLV_API int32_t tlvu_get_field_report(void *target, const void *tlv_array, int32_t alloc,
                                      uint32_t tlv_type, uint32_t call_flags,
                                      const tlvu_template_table *table,
                                      tlvu_decode_report *report);

/**
 * Iterator over the elements of one array field: the run of consecutive TLVs
 * of the entry's type that starts at the first TLV of that type.  The record
 * is the caller's and points into the caller's array and table.
 *
 * The iterator never reads past the array's last TLV: its first step, after
 * finding the first element, measures the rest of the array once (a walk of
 * the element headers, within the limit).  When the whole array lies within
 * the limit, it then records the array's end in `alloc` as a negative number
 * (-end bytes; a negative alloc means "no limit" to the walk, which the
 * array's end now bounds instead); when the array runs past the limit,
 * `alloc` keeps the limit and the step that reaches the fault reports it.
 * Every later step therefore costs the same whatever the array's length; the
 * first costs one walk of the array's headers.
 */
typedef struct tlvu_field_itr {
    const void *tlv_array;  /**< the array walked */
    const void *cursor;     /**< where the TLV after the current one begins */
    uint16_t cur_len;       /**< the current TLV's value length */
    const void *cur_value;  /**< the current TLV's value bytes */
    int32_t consumed;       /**< bytes from the array's start to the end of the current TLV */
    int32_t alloc;          /**< byte limit, 0 = none; after the first step -end (see above) */
    tlvu_template_table *table; /**< the table that maps the field */
    uint32_t call_flags;    /**< the call flags given to tlvu_field_itr_init */
    int32_t elem_num;       /**< -1 before the first element, then 0, 1, ... */
    uint16_t tlv_type;      /**< the field's TLV type */
    int32_t entry_idx;      /**< index of the field's entry in the table */
} tlvu_field_itr;

/** Starts an iteration over the array entry of `tlv_type`; the array is not
 * read yet.  TLV_RC_NOT_FOUND when no entry maps the type, TLV_RC_BAD_PARAM
 * for a non-array entry, NULL arguments or a negative alloc. */
TLV_API int32_t tlvu_field_itr_init(tlvu_field_itr *itr, const void *tlv_array, int32_t alloc,
                                    tlvu_template_table *table, uint32_t call_flags,
                                    uint16_t tlv_type);

/** Stores the next element into `target`, which holds one element of the
 * entry (elem_sz bytes; see tlvu_get_field for nested elements, whose
 * received variable parts must fit too, else TLV_RC_ERROR with nothing
 * written).  TLV_RC_NOT_FOUND when there is no further element (array end,
 * or a TLV of another type); TLV_RC_TRUNCATED, TLV_RC_ERROR,
 * TLV_RC_BAD_PARAM or a nested decode's status on failure. */
TLV_API int32_t tlvu_field_itr_get_next(void *target, tlvu_field_itr *itr);

/* ---- prepared tables -------------------------------------------------------------- */

/**
 * A prepared table: the type indexes of a table and of every table it
 * reaches through its sub_table words, built once by tlvu_table_prepare and
 * kept, so that the calls below look each TLV's type up in constant time
 * and build nothing per call.  Without preparation every decode, size pass,
 * single-field access and iterator start builds its index on the stack (or
 * scans the table), which costs a pass over the table per call and, for
 * tables of more than about 4400 entries, scans for what does not fit.
 * Preparation is optional: the calls on bare tables are unchanged.
 *
 * The object is opaque (its layout may change from one release to the
 * next) and lives in one block that the library allocates through
 * tlvu_malloc, of at most 4 bytes per entry of every table reached plus
 * about 200 bytes per table, and releases through tlvu_free in
 * tlvu_prepared_table_free.  Time is saved, not memory: the calls that
 * take a prepared table still keep their element counters on the stack
 * (see TLVU_MAX_NESTING) and refuse what does not fit there.
 *
 * The tables must stay in place and must not change while the prepared
 * table is used (their entries' types, flags and sub_table words, and the
 * terminator): it refers to them and keeps what it learnt of them.  A
 * table that changes is prepared again.  Check a table that may be wrong
 * with tlvu_table_check first: preparing only reads the tables up to each
 * terminator, which must be there.
 *
 * Threads: the calls that take a prepared table only read it and the
 * tables, and write nothing outside the caller's memory (no cur_idx, no
 * group_len: they are the re-entrant forms), so any number of threads may
 * use one prepared table at once.  Preparing and freeing are the caller's
 * to order with those calls.
 *
 * Every prepared call stores, returns, prints, reports and calls back
 * exactly what its re-entrant counterpart on the prepared table does
 * (tlvu_table_convert_tlv_to_struct_r, _bounded or _report,
 * tlvu_table_get_struct_size_from_tlv, tlvu_get_field_r or
 * tlvu_get_field_report and the field iterator, except that the prepared
 * iterator caches no group_len); only
 * the time per call and per TLV differs, which no longer depends on the
 * table's size (for tables of up to 65535 entries).
 */
typedef struct tlvu_prepared_table tlvu_prepared_table;

/**
 * Prepares `table` and every table it reaches (each once; a recursive
 * structure is prepared once).  On success *out holds the prepared table,
 * the caller's to release with tlvu_prepared_table_free.  Time and memory
 * are linear in the entries of the tables reached.
 *
 * Results: TLV_RC_OK; TLV_RC_NO_MEMORY when tlvu_malloc fails or the block
 * would exceed 4 GiB (nothing is kept: every temporary block is released);
 * TLV_RC_BAD_PARAM for a NULL table or out.  *out is NULL after a failure
 * (when out is not NULL).
 */
TLV_API int32_t tlvu_table_prepare(const tlvu_template_table *table, tlvu_prepared_table **out);

/** Releases a prepared table (through tlvu_free); NULL is ignored.  The
 * tables it was made from are not touched. */
TLV_API void tlvu_prepared_table_free(tlvu_prepared_table *prepared);

/**
 * The entry of the prepared table's own table (the one passed to
 * tlvu_table_prepare) that the engine maps `type` to: the first entry of
 * that type that is not a group member other than the head, as
 * tlvu_table_find_entry finds it, in constant time.  TLV_RC_OK with
 * *index set; TLV_RC_NOT_FOUND (also for a type above 65535, which the
 * engine never matches); TLV_RC_BAD_PARAM for NULL arguments.
 */
TLV_API int32_t tlvu_prepared_find_entry(const tlvu_prepared_table *prepared, uint32_t type,
                                         int32_t *index);

/**
 * Decodes `tlv_array` under the prepared table's own table, as
 * tlvu_table_convert_tlv_to_struct_r does (`counts` as there, one slot per
 * entry, or NULL), with a bound on the structure as
 * tlvu_table_convert_tlv_to_struct_bounded when `max_size` is 0 or more;
 * a negative max_size sets no bound.  Nested values are decoded under the
 * prepared sub-tables.  TLV_RC_BAD_PARAM for a NULL prepared table; else
 * the statuses and messages of those calls.
 */
TLV_API int32_t tlvu_prepared_convert_tlv_to_struct_r(void **p_struct, const void *tlv_array,
                                                      int32_t alloc,
                                                      const tlvu_prepared_table *prepared,
                                                      uint32_t call_flags, int32_t *counts,
                                                      int32_t max_size);

/**
 * tlvu_prepared_convert_tlv_to_struct_r with a report: as
 * tlvu_table_convert_tlv_to_struct_report on the prepared table's own
 * table (`max_size` as there: negative for no bound), the same status,
 * report, line and messages for the same bytes and flags.  `report` may be
 * NULL.  A NULL prepared table is TLV_RC_BAD_PARAM, and the report then
 * holds that status with reason TLVU_DR_NONE.
 */
TLV_API int32_t tlvu_prepared_convert_tlv_to_struct_report(void **p_struct,
                                                           const void *tlv_array, int32_t alloc,
                                                           const tlvu_prepared_table *prepared,
                                                           uint32_t call_flags, int32_t *counts,
                                                           int32_t max_size,
                                                           tlvu_decode_report *report);

/** tlvu_table_get_struct_size_from_tlv under a prepared table (the same
 * size, statuses and messages; nothing written into the tables);
 * TLV_RC_BAD_PARAM for a NULL prepared table. */
TLV_API int32_t tlvu_prepared_get_struct_size_from_tlv(int32_t *size, const void *tlv_array,
                                                       uint32_t alloc,
                                                       const tlvu_prepared_table *prepared);

/** tlvu_get_field_r under a prepared table: the entry found in constant
 * time, a nested value decoded under the prepared sub-tables; the same
 * values, statuses and messages.  TLV_RC_BAD_PARAM for a NULL prepared
 * table. */
TLV_API int32_t tlvu_prepared_get_field_r(void *target, const void *tlv_array, int32_t alloc,
                                          uint32_t tlv_type, uint32_t call_flags,
                                          const tlvu_prepared_table *prepared);

/** tlvu_prepared_get_field_r with a report (may be NULL): as
 * tlvu_get_field_report on the prepared table's own table, the same
 * status, report and messages.  A NULL prepared table is
 * TLV_RC_BAD_PARAM, and the report then holds that status with reason
 * TLVU_DR_NONE. */
TLV_API int32_t tlvu_prepared_get_field_report(void *target, const void *tlv_array,
                                               int32_t alloc, uint32_t tlv_type,
                                               uint32_t call_flags,
                                               const tlvu_prepared_table *prepared,
                                               tlvu_decode_report *report);

/** tlvu_field_itr_init under a prepared table (the entry found in
 * constant time); the record's table is the prepared table's own.  Step
 * it with tlvu_prepared_field_itr_get_next and the same prepared table. */
TLV_API int32_t tlvu_prepared_field_itr_init(tlvu_field_itr *itr, const void *tlv_array,
                                             int32_t alloc,
                                             const tlvu_prepared_table *prepared,
                                             uint32_t call_flags, uint16_t tlv_type);

/** tlvu_field_itr_get_next for a record started by
 * tlvu_prepared_field_itr_init: nested elements are decoded under the
 * prepared sub-tables, and nothing is written into the tables (a group
 * head declared with -1 has its length computed per step).
 * TLV_RC_BAD_PARAM for a NULL prepared table or record, or a record whose
 * table is not the prepared table's own. */
TLV_API int32_t tlvu_prepared_field_itr_get_next(void *target, tlvu_field_itr *itr,
                                                 const tlvu_prepared_table *prepared);

/* ---- dump ------------------------------------------------------------------------ */

/**
 * Prints a network-order 16-bit TLV array through tlvu_error_print: a header
 * line with `allocated` (printed only) and the count, one line per element
 * (address, offset, type, length and the first bytes of the value; an empty
 * value prints " -"), and the total size.  The walk follows the array's
 * count and lengths: pass only well-formed arrays.
 */
TLV_API void tlvu_table_print(const void *array, int32_t allocated);

TLV_END_DECLS

#endif /* TLV_TEMPLATE_H */
