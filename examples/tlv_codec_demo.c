/* SPDX-License-Identifier: MIT */
/*
 * tlv_codec_demo: declares a template table for a sensor report, encodes a
 * filled report into a TLV array that the library allocates, prints the
 * array one TLV a line, decodes it back, reads single values straight out
 * of the array and checks that every field survived the round trip.
 *
 * Usage: tlv_codec_demo [FILE]   -- FILE receives the encoded record (binary)
 */
#include <tlv/array16.h>
#include <tlv/template.h>

#include <stdio.h>
#include <string.h>

/* The reader's position: a nested structure whose own TLV array uses host
 * byte order for its count, types and lengths. */
struct position {
    int32_t latitude;  /* network order on the wire */
    int32_t longitude; /* network order on the wire */
    uint16_t zone;
};

struct report {
    uint16_t version;
    uint32_t sequence;
    uint64_t timestamp;
    uint16_t samples[4]; /* one TLV per sample */
    uint8_t priority;    /* priority and mask travel in one TLV */
    uint32_t mask;
    struct position where;
    char label[16];      /* travels as a NUL-terminated string */
    int32_t n_readings;  /* not sent: the decoder counts the readings */
    uint16_t readings[]; /* variable array, the last member */
};

enum { T_VERSION = 1, T_SEQUENCE, T_TIMESTAMP, T_SAMPLES, T_STATUS, T_WHERE, T_LABEL, T_READINGS };
enum { NUM_READINGS = 3 };

/* ---- the label's callbacks ------------------------------------------------ */

static int32_t label_length(void *source) {
    const struct report *r = (const struct report *)source;
    size_t n = 0;
    while (n < sizeof r->label - 1 && r->label[n] != '\0') ++n;
    return (int32_t)(n + 1);
}

/* The label and its NUL, in a block that the library releases. */
static int32_t label_to_tlv(void *source, int32_t endian, void **value, int32_t *length,
                            uint8_t *free_value) {
    const struct report *r = (const struct report *)source;
    int32_t n = label_length(source);
    char *block = (char *)tlvu_malloc((uint32_t)n);
    (void)endian;
    if (block == NULL) return TLV_RC_NO_MEMORY;
    memcpy(block, r->label, (size_t)(n - 1));
    block[n - 1] = '\0';
    *value = block;
    *length = n;
    *free_value = 1;
    return TLV_RC_OK;
}

static int32_t label_from_tlv(void *target, const void *value, int32_t length, int32_t endian) {
    struct report *r = (struct report *)target;
    size_t n = length < (int32_t)sizeof r->label ? (size_t)length : sizeof r->label - 1;
    (void)endian;
    memcpy(r->label, value, n);
    r->label[sizeof r->label - 1] = '\0';
    return TLV_RC_OK;
}

static int32_t count_readings(void *structure) {
    return ((struct report *)structure)->n_readings;
}

/* ---- the tables ------------------------------------------------------------ */

static TLVU_TABLE(position_table, 3) = {
    TLVU_HEADER(struct position, TLVU_TF_HOST_ORDER, NULL), {
        TLVU_ENDIAN_FIELD(1, struct position, latitude),
        TLVU_ENDIAN_FIELD(2, struct position, longitude),
        TLVU_FIELD(3, struct position, zone, 0),
        TLVU_END } };

/* Index of the readings' entry in report_table: its cur_idx counts them. */
enum { READINGS_ENTRY = 8 };

static TLVU_TABLE(report_table, 9) = {
    TLVU_HEADER(struct report, 0, NULL), {
        TLVU_ENDIAN_FIELD(T_VERSION, struct report, version),
        TLVU_ENDIAN_FIELD(T_SEQUENCE, struct report, sequence),
        TLVU_ENDIAN_FIELD(T_TIMESTAMP, struct report, timestamp),
        TLVU_ARRAY(T_SAMPLES, struct report, samples, TLVU_EF_ENDIAN),
        TLVU_GROUP_HEAD(T_STATUS, struct report, priority, TLVU_EF_ENDIAN),
        TLVU_GROUP_MEMBER(T_STATUS, struct report, mask),
        TLVU_NESTED(T_WHERE, struct report, where, TLVU_TABLE_PTR(position_table)),
        TLVU_USERDEF(T_LABEL, 0, label_to_tlv, label_from_tlv, label_length),
        TLVU_VAR_ARRAY(T_READINGS, struct report, readings, TLVU_EF_ENDIAN, count_readings),
        TLVU_END } };

/* ---- printing ------------------------------------------------------------------ */

static void print_hex(const uint8_t *bytes, uint16_t length) {
    uint16_t i;
    for (i = 0; i < length; ++i) printf(" %02x", bytes[i]);
    printf("\n");
}

/* One TLV a line; a nested array is listed below its TLV, indented. */
static int print_array(const void *array, uint8_t net_order, const char *indent) {
    const void *cursor = NULL;
    const void *value;
    uint16_t type, length;
    int32_t i, count = tlv_array_get_num_tlvs(array, net_order);

    for (i = 0; i < count; ++i) {
        if (tlv_array_get_next_tlv(array, &type, &length, &value, net_order, &cursor)) return 1;
        printf("%stype %2u len %3u:", indent, (unsigned)type, (unsigned)length);
        if (type == T_WHERE && net_order) {
            printf(" nested array, host order, %d TLVs\n",
                   (int)tlv_array_get_num_tlvs(value, 0));
            if (print_array(value, 0, "      ")) return 1;
        } else {
            print_hex((const uint8_t *)value, length);
        }
    }
    return 0;
}

/* ---- the round trip --------------------------------------------------------------- */

static void fill(struct report *r) {
    static const uint16_t readings[NUM_READINGS] = {1200, 1250, 1190};
    int i;
    r->version = 0x0102;
    r->sequence = 0x0a0b0c0d;
    r->timestamp = 0x0000018c5a3b2f10ULL;
    for (i = 0; i < 4; ++i) r->samples[i] = (uint16_t)(10 * (i + 1));
    r->priority = 3;
    r->mask = 0xdeadbeef;
    r->where.latitude = -3386880;
    r->where.longitude = 15120900;
    r->where.zone = 10;
    strcpy(r->label, "north gate");
    r->n_readings = NUM_READINGS;
    for (i = 0; i < NUM_READINGS; ++i) r->readings[i] = readings[i];
}

static const char *first_difference(const struct report *a, const struct report *b) {
    int i;
    if (a->version != b->version) return "version";
    if (a->sequence != b->sequence) return "sequence";
    if (a->timestamp != b->timestamp) return "timestamp";
    if (memcmp(a->samples, b->samples, sizeof a->samples) != 0) return "samples";
    if (a->priority != b->priority || a->mask != b->mask) return "status group";
    if (a->where.latitude != b->where.latitude || a->where.longitude != b->where.longitude ||
        a->where.zone != b->where.zone)
        return "where";
    if (strcmp(a->label, b->label) != 0) return "label";
    if (a->n_readings != b->n_readings) return "number of readings";
    for (i = 0; i < a->n_readings; ++i)
        if (a->readings[i] != b->readings[i]) return "readings";
    return NULL;
}

static int failed(const char *what, int32_t rc) {
    fprintf(stderr, "tlv_codec_demo: %s failed (status %d)\n", what, (int)rc);
    return 1;
}

static int write_record(const char *path, const void *bytes, int32_t length) {
    FILE *f = fopen(path, "wb");
    int bad;
    if (f == NULL) {
        perror(path);
        return 1;
    }
    bad = fwrite(bytes, 1, (size_t)length, f) != (size_t)length;
    if (fclose(f) != 0 || bad) {
        perror(path);
        return 1;
    }
    printf("wrote %d bytes to %s\n", (int)length, path);
    return 0;
}

static int round_trip(struct report *source, const char *path) {
    tlvu_template_table *table = TLVU_TABLE_PTR(report_table);
    void *buf = NULL;
    int32_t buf_len = 0, used = 0, size = 0, rc;
    struct report *back = NULL;
    struct position where;
    tlvu_field_itr itr;
    uint16_t sample;
    const char *differs;
    int status = 1;

    rc = tlvu_table_convert_struct_to_tlv(&buf, &buf_len, table, source, 0, &used, 0);
    if (rc != TLV_RC_OK) return failed("encoding", rc);
    printf("report: %d bytes, %d TLVs, network order\n", (int)used,
           (int)tlv_array_get_num_tlvs(buf, 1));
    if (print_array(buf, 1, "  ")) {
        fprintf(stderr, "tlv_codec_demo: the encoded array does not walk\n");
        goto out;
    }

    rc = tlvu_get_field(&where, buf, used, T_WHERE, 0, table);
    if (rc != TLV_RC_OK) {
        failed("tlvu_get_field", rc);
        goto out;
    }
    printf("get_field where: latitude %d, longitude %d, zone %u\n", (int)where.latitude,
           (int)where.longitude, (unsigned)where.zone);

    rc = tlvu_field_itr_init(&itr, buf, used, table, 0, T_SAMPLES);
    if (rc != TLV_RC_OK) {
        failed("tlvu_field_itr_init", rc);
        goto out;
    }
    printf("iterator samples:");
    while ((rc = tlvu_field_itr_get_next(&sample, &itr)) == TLV_RC_OK) printf(" %u", (unsigned)sample);
    printf("\n");
    if (rc != TLV_RC_NOT_FOUND) {
        failed("tlvu_field_itr_get_next", rc);
        goto out;
    }

    rc = tlvu_table_convert_tlv_to_struct((void **)&back, buf, used, table, 0);
    if (rc != TLV_RC_OK) {
        failed("decoding", rc);
        goto out;
    }
    /* The decoder counted the readings it placed. */
    back->n_readings = report_table.entries[READINGS_ENTRY].cur_idx;
    differs = first_difference(source, back);
    if (differs != NULL) {
        fprintf(stderr, "tlv_codec_demo: %s differs after the round trip\n", differs);
        goto out;
    }
    printf("round trip: OK\n");
    status = path != NULL ? write_record(path, buf, used) : 0;

out:
    if (back != NULL) {
        rc = tlvu_table_get_struct_size_from_tlv(&size, buf, (uint32_t)used, table);
        tlvu_free(back, (uint32_t)size);
        if (rc != TLV_RC_OK) status = failed("sizing the decoded report", rc);
    }
    tlvu_free(buf, (uint32_t)buf_len);
    return status;
}

int main(int argc, char **argv) {
    const uint32_t size = (uint32_t)(sizeof(struct report) + NUM_READINGS * sizeof(uint16_t));
    struct report *source;
    int32_t bad_entry;
    int status;

    /* A table is checked once, before the engine relies on it; the check
     * covers the position's sub-table too. */
    if (tlvu_table_check(TLVU_TABLE_PTR(report_table), &bad_entry) != TLV_RC_OK) {
        fprintf(stderr, "tlv_codec_demo: the report table breaks a rule at entry %d\n",
                (int)bad_entry);
        return 1;
    }
    printf("report table: checked\n");
    source = (struct report *)tlvu_malloc(size);
    if (source == NULL) {
        fprintf(stderr, "tlv_codec_demo: out of memory\n");
        return 1;
    }
    memset(source, 0, size);
    fill(source);
    status = round_trip(source, argc > 1 ? argv[1] : NULL);
    tlvu_free(source, size);
    return status;
}
