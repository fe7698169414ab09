/* SPDX-License-Identifier: MIT */
/* Compiled as strict C99: the public headers must be plain C.  Builds an
 * array of each layout through the C interface and reports what it read. */
#include <tlv/tlv.h>
/* The detail headers that the generated codecs include, plain C99 too. */
#include <tlv/compiled.h>
#include <tlv/detail/entry_kinds.h>
#include <tlv/detail/wire16.h>

#include <string.h>

int tlv_c_api_check(void);

int tlv_c_api_check(void) {
    uint8_t buf16[64];
    uint8_t buf32[64];
    uint8_t aligned[64];
    void *cursor = NULL;
    int32_t used = 0;
    const void *walk = NULL;
    const void *value = NULL;
    uint16_t type = 0;
    uint16_t length = 0;
    uint32_t type32 = 0;
    uint32_t length32 = 0;
    uint32_t offset = 0;
    uint32_t end = 0;

    memset(buf16, 0, sizeof buf16);
    memset(buf32, 0, sizeof buf32);
    memset(aligned, 0, sizeof aligned);
    if (tlv_array_append_tlv(buf16, &cursor, &used, (int32_t)sizeof buf16, 5, 2, "hi", 1) != TLV_RC_OK)
        return 1;
    if (tlv_array_find_tlv(buf16, 5, &length, &value, 1) != TLV_RC_OK || length != 2 ||
        memcmp(value, "hi", 2) != 0)
        return 2;
    if (tlv32_array_add_tlv_with_offset(buf32, sizeof buf32 - 4, 70000, 3, "abc", 1, &offset) != TLV_RC_OK ||
        tlv32_array_get_next_tlv(buf32, &type32, &length32, &value, 1, &walk) != TLV_RC_OK ||
        type32 != 70000 || length32 != 3)
        return 3;
    if (tlv_convert_aligned(aligned, (int32_t)sizeof aligned, buf16, 1) != TLV_RC_OK ||
        tlv_aligned_array_size_get(aligned, 1) != 12)
        return 4;
    walk = NULL;
    if (tlv_aligned_array_get_next_tlv(aligned, &type, &length, &value, 1, &walk) != TLV_RC_OK ||
        type != 5)
        return 5;
    tlv32_aligned_set_legacy_mode(0);
    if (tlv32_aligned_legacy_mode != 0)
        return 6;
    if (tlv_array_check(buf16, sizeof buf16, 1, &end) != TLV_RC_OK || end != 10 ||
        tlv32_array_check(buf32, sizeof buf32, 1, &end) != TLV_RC_OK || end != 15 ||
        tlv_aligned_array_check(aligned, sizeof aligned, 1, &end) != TLV_RC_OK || end != 12 ||
        tlv32_aligned_array_check(aligned, 3, 1, NULL) != TLV_RC_TRUNCATED)
        return 7;
    return strcmp(tlv_status_name(TLV_RC_TRUNCATED), "TLV_RC_TRUNCATED") == 0 ? 0 : 8;
}

/* Recursive tables declared in C: a chain whose table names itself, and two
 * tables that name each other (one declared before it is defined). */
struct c_node {
    uint32_t id;
    uint32_t more;
};

static int32_t c_node_more(void *node) { return (int32_t)((struct c_node *)node)->more; }

TLVU_TABLE_TYPE(c_node_table_type, 2);
static struct c_node_table_type c_node_table = {
    TLVU_HEADER(struct c_node, 0, NULL),
    {TLVU_ENDIAN_FIELD(1, struct c_node, id),
     TLVU_TRAILING_NESTED(2, struct c_node, struct c_node, TLVU_TABLE_PTR(c_node_table),
                          c_node_more),
     TLVU_END}};

TLVU_TABLE_TYPE(c_even_table_type, 1);
TLVU_TABLE_TYPE(c_odd_table_type, 1);
static struct c_odd_table_type c_odd_table;
static struct c_even_table_type c_even_table = {
    TLVU_HEADER(struct c_node, 0, NULL),
    {TLVU_TRAILING_NESTED(3, struct c_node, struct c_node, TLVU_TABLE_PTR(c_odd_table),
                          c_node_more),
     TLVU_END}};
static struct c_odd_table_type c_odd_table = {
    TLVU_HEADER(struct c_node, 0, NULL),
    {TLVU_TRAILING_NESTED(4, struct c_node, struct c_node, TLVU_TABLE_PTR(c_even_table),
                          c_node_more),
     TLVU_END}};

int tlv_c_recursive_table_check(void);

int tlv_c_recursive_table_check(void) {
    /* Three nodes, one after another: 4 + (8 + 4 + (4 + 8 + 4 + (4 + 8))). */
    struct c_node chain[3] = {{1, 1}, {2, 1}, {3, 0}};
    if (tlvu_table_size(TLVU_TABLE_PTR(c_node_table), chain) != 4 + 8 + 4 + 4 + 8 + 4 + 4 + 8)
        return 1;
    /* Even and odd levels alternate: 4 + (4 + (4 + (4 + 4))) = 20. */
    if (tlvu_table_size(TLVU_TABLE_PTR(c_even_table), chain) != 20) return 2;
    /* Both recursive tables pass the table check. */
    if (tlvu_table_check(TLVU_TABLE_PTR(c_node_table), NULL) != TLV_RC_OK ||
        tlvu_table_check(TLVU_TABLE_PTR(c_even_table), NULL) != TLV_RC_OK)
        return 3;
    return TLVU_MAX_NESTING == 64 ? 0 : 4;
}

/* A self-counting table with a string, decoded through the re-entrant form
 * with counts and strictly. */
struct c_label {
    uint32_t id;
    char name[8];
};

static const TLVU_TABLE_OF(c_label_table, TLVU_HEADER(struct c_label, 0, NULL),
                           TLVU_ENDIAN_FIELD(1, struct c_label, id),
                           TLVU_STRING_FIELD(2, struct c_label, name));

int tlv_c_reentrant_check(void);

/* The same table prepared: its lookups built once, the calls that take it
 * only read it; a bound of 0 bytes is reported as a capacity.  The record
 * of a field iterator has no array entry here to walk; its start is
 * refused. */
static int tlv_c_prepared_check(const uint8_t *wire, int32_t size) {
    tlvu_prepared_table *prepared = NULL;
    struct c_label label;
    void *p = &label;
    int32_t index = -1, need = 0, counts[2] = {-1, -1};
    tlvu_field_itr itr;
    tlvu_decode_report report;
    int rc = 0;
    if (tlvu_table_prepare(TLVU_TABLE_PTR(c_label_table), &prepared) != TLV_RC_OK) return 1;
    memset(&label, 0, sizeof label);
    if (tlvu_prepared_find_entry(prepared, 2, &index) != TLV_RC_OK || index != 1)
        rc = 2;
    else if (tlvu_prepared_get_struct_size_from_tlv(&need, wire, (uint32_t)size, prepared) !=
                 TLV_RC_OK ||
             need != (int32_t)sizeof label)
        rc = 3;
    else if (tlvu_prepared_convert_tlv_to_struct_r(&p, wire, size, prepared,
                                                   TLVU_CF_CALLER_MEM | TLVU_CF_STRICT, counts,
                                                   -1) != TLV_RC_OK ||
             label.id != 7 || strcmp(label.name, "abc") != 0 || counts[1] != 1)
        rc = 4;
    else if (tlvu_prepared_get_field_r(&label.id, wire, size, 1, 0, prepared) != TLV_RC_OK)
        rc = 5;
    else if (tlvu_prepared_convert_tlv_to_struct_report(&p, wire, size, prepared,
                                                        TLVU_CF_CALLER_MEM, NULL, 0,
                                                        &report) != TLV_RC_NO_MEMORY ||
             report.reason != TLVU_DR_CAPACITY ||
             tlvu_prepared_get_field_report(&label.id, wire, size, 1, 0, prepared, &report) !=
                 TLV_RC_OK ||
             report.reason != TLVU_DR_NONE)
        rc = 7;
    else if (tlvu_prepared_field_itr_init(&itr, wire, size, prepared, 0, 1) != TLV_RC_BAD_PARAM ||
             tlvu_prepared_field_itr_get_next(&label, NULL, prepared) != TLV_RC_BAD_PARAM)
        rc = 6;
    tlvu_prepared_table_free(prepared);
    return rc;
}

int tlv_c_reentrant_check(void) {
    /* count 2; type 1 length 4 = 7; type 2 length 3 "abc" */
    static const uint8_t wire[] = {0, 0, 0, 2, 0, 1, 0, 4, 0, 0, 0, 7,
                                   0, 2, 0, 3, 'a', 'b', 'c'};
    struct c_label label;
    void *p = &label;
    int32_t counts[2] = {-1, -1};
    if (sizeof c_label_table.entries / sizeof c_label_table.entries[0] != 3) return 1;
    memset(&label, 0x5a, sizeof label);
    if (tlvu_table_convert_tlv_to_struct_r(&p, wire, (int32_t)sizeof wire,
                                           TLVU_TABLE_PTR(c_label_table),
                                           TLVU_CF_CALLER_MEM | TLVU_CF_STRICT,
                                           counts) != TLV_RC_OK)
        return 2;
    if (label.id != 7 || strcmp(label.name, "abc") != 0 || counts[0] != 1 || counts[1] != 1)
        return 3;
    /* The bounded form: this structure fits its own size and not one byte less. */
    if (tlvu_table_convert_tlv_to_struct_bounded(&p, wire, (int32_t)sizeof wire,
                                                 TLVU_TABLE_PTR(c_label_table), TLVU_CF_CALLER_MEM,
                                                 NULL, (int32_t)sizeof label) != TLV_RC_OK ||
        tlvu_table_convert_tlv_to_struct_bounded(&p, wire, (int32_t)sizeof wire,
                                                 TLVU_TABLE_PTR(c_label_table), TLVU_CF_CALLER_MEM,
                                                 NULL,
                                                 (int32_t)sizeof label - 1) != TLV_RC_NO_MEMORY)
        return 6;
    memset(label.name, 0, sizeof label.name);
    if (tlvu_get_field_r(label.name, wire, (int32_t)sizeof wire, 2, TLVU_CF_STRICT,
                         TLVU_TABLE_PTR(c_label_table)) != TLV_RC_OK ||
        strcmp(label.name, "abc") != 0)
        return 4;
    /* The report of a refusal, and its line: a string of 8 bytes for a
     * char[8] field (strict), at offset 12. */
    {
        static const uint8_t long_name[] = {0, 0, 0, 2, 0, 1, 0, 4, 0, 0, 0, 7,
                                            0, 2, 0, 8, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
        tlvu_decode_report report;
        char line[96];
        if (tlvu_table_convert_tlv_to_struct_report(&p, long_name, (int32_t)sizeof long_name,
                                                    TLVU_TABLE_PTR(c_label_table),
                                                    TLVU_CF_CALLER_MEM | TLVU_CF_STRICT, NULL, -1,
                                                    &report) != TLV_RC_ERROR ||
            report.reason != TLVU_DR_STRING_TOO_LONG || report.offset != 12 || report.depth != 1 ||
            report.path[0].entry != 1)
            return 7;
        if (tlvu_decode_report_format(&report, line, (uint32_t)sizeof line) <= 0 ||
            strcmp(line, "entry[1] type[2]: string of 8 bytes does not fit 8 at offset 12") != 0)
            return 8;
        if (tlvu_get_field_report(label.name, long_name, (int32_t)sizeof long_name, 2,
                                  TLVU_CF_STRICT, TLVU_TABLE_PTR(c_label_table),
                                  &report) != TLV_RC_ERROR ||
            report.reason != TLVU_DR_STRING_TOO_LONG)
            return 9;
    }
    if (tlv_c_prepared_check(wire, (int32_t)sizeof wire) != 0) return 10;
    return (TLVU_EF_STRING == 0x40 && TLVU_CF_STRICT == 0x4) ? 0 : 5;
}

/* The version macros work in the preprocessor, and the library that runs
 * reports the version of the headers it was built from. */
#if TLV_VERSION_NUMBER != TLV_VERSION_MAJOR * 10000 + TLV_VERSION_MINOR * 100 + TLV_VERSION_PATCH
#error "TLV_VERSION_NUMBER does not follow TLV_VERSION_MAJOR, _MINOR and _PATCH"
#endif

int tlv_c_version_check(void);

int tlv_c_version_check(void) { return strcmp(tlv_version(), TLV_VERSION_STRING) == 0 ? 0 : 1; }

/* Records on streams from C: a frame written, measured and read back, and
 * the need query of a bare array. */
int tlv_c_frame_check(void);

int tlv_c_frame_check(void) {
    static const uint8_t record[4] = {0, 0, 0, 0};
    uint8_t frame[TLV_FRAME_HEADER_SIZE + sizeof record];
    uint32_t written = 0;
    uint32_t count = 0;
    tlv_frame_reader *reader = NULL;
    tlv_frame_item item;

    if (tlv_crc32c(0, "123456789", 9) != 0xE3069283u)
        return 1;
    if (tlv_frame_write(frame, sizeof frame, record, sizeof record, &written) != TLV_RC_OK ||
        written != sizeof frame)
        return 2;
    if (tlv_frame_need(frame, sizeof frame, 4, &count) != TLV_RC_OK || count != sizeof frame ||
        tlv_frame_need(frame, 10, 4, &count) != TLV_RC_TRUNCATED || count != 6)
        return 3;
    if (tlv_frame_reader_open_memory(&reader, frame, sizeof frame, 4) != TLV_RC_OK)
        return 4;
    if (tlv_frame_reader_next(reader, &item) != TLV_RC_OK || item.size != 4 ||
        item.offset != 0 || tlv_frame_reader_next(reader, &item) != TLV_RC_NOT_FOUND) {
        tlv_frame_reader_close(reader);
        return 5;
    }
    tlv_frame_reader_close(reader);
    return tlv_array_need(record, 3, 1, 0, &count) == TLV_RC_TRUNCATED && count == 1 ? 0 : 6;
}
