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
    char label[16];      /* a string: sent without its terminator */
    uint8_t urgent;      /* urgent and archived travel as bits of one byte */
    uint8_t archived;
    uint8_t packed_flags; /* scratch for the flags' encoder */
    int32_t n_readings;  /* not sent: the decoder counts the readings */
    uint16_t readings[]; /* variable array, the last member */
};

enum {
    T_VERSION = 1, T_SEQUENCE, T_TIMESTAMP, T_SAMPLES, T_STATUS, T_WHERE, T_LABEL, T_READINGS,
    T_FLAGS
};
enum { NUM_READINGS = 3 };

/* ---- a user-defined value: two flags packed into one byte ----------------- */

static int32_t flags_length(void *source) {
    (void)source;
    return 1;
}

/* The byte lives in the structure's scratch member, so the library copies
 * it and frees nothing. */
static int32_t flags_to_tlv(void *source, int32_t endian, void **value, int32_t *length,
                            uint8_t *free_value) {
    struct report *r = (struct report *)source;
    (void)endian;
    r->packed_flags = (uint8_t)((r->urgent ? 1 : 0) | (r->archived ? 2 : 0));
    *value = &r->packed_flags;
    *length = 1;
    *free_value = 0;
    return TLV_RC_OK;
}

/* Anything but one byte is refused: a strict decode then fails with this
 * status, a lenient one goes on. */
static int32_t flags_from_tlv(void *target, const void *value, int32_t length, int32_t endian) {
    struct report *r = (struct report *)target;
    uint8_t bits;
    (void)endian;
    if (length != 1) return TLV_RC_ERROR;
    bits = *(const uint8_t *)value;
    r->urgent = (uint8_t)(bits & 1);
    r->archived = (uint8_t)((bits >> 1) & 1);
    return TLV_RC_OK;
}

static int32_t count_readings(void *structure) {
    return ((struct report *)structure)->n_readings;
}

/* ---- the tables ------------------------------------------------------------ */

/* Each table counts its own entries (TLVU_TABLE_OF adds the terminator). */
static TLVU_TABLE_OF(position_table, TLVU_HEADER(struct position, TLVU_TF_HOST_ORDER, NULL),
                     TLVU_ENDIAN_FIELD(1, struct position, latitude),
                     TLVU_ENDIAN_FIELD(2, struct position, longitude),
                     TLVU_FIELD(3, struct position, zone, 0));

/* Index of the readings' entry in report_table: the decoder's counts[]
 * slot for it says how many readings arrived. */
enum { READINGS_ENTRY = 8, REPORT_ENTRIES = 10 };

static TLVU_TABLE_OF(report_table, TLVU_HEADER(struct report, 0, NULL),
                     TLVU_ENDIAN_FIELD(T_VERSION, struct report, version),
                     TLVU_ENDIAN_FIELD(T_SEQUENCE, struct report, sequence),
                     TLVU_ENDIAN_FIELD(T_TIMESTAMP, struct report, timestamp),
                     TLVU_ARRAY(T_SAMPLES, struct report, samples, TLVU_EF_ENDIAN),
                     TLVU_GROUP_HEAD(T_STATUS, struct report, priority, TLVU_EF_ENDIAN),
                     TLVU_GROUP_MEMBER(T_STATUS, struct report, mask),
                     TLVU_NESTED(T_WHERE, struct report, where, TLVU_TABLE_PTR(position_table)),
                     TLVU_STRING_FIELD(T_LABEL, struct report, label),
                     TLVU_VAR_ARRAY(T_READINGS, struct report, readings, TLVU_EF_ENDIAN,
                                    count_readings),
                     TLVU_USERDEF(T_FLAGS, 0, flags_to_tlv, flags_from_tlv, flags_length));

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
    r->urgent = 1;
    r->archived = 0;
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
    if (a->urgent != b->urgent || a->archived != b->archived) return "flags";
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
    int32_t counts[REPORT_ENTRIES];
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

    /* The re-entrant, strict decode: it writes nothing into the table, so
     * any number of threads may share it; it refuses any value that does
     * not fit its field; counts[] says what arrived for each entry. */
    rc = tlvu_table_convert_tlv_to_struct_r((void **)&back, buf, used, table, TLVU_CF_STRICT,
                                            counts);
    if (rc != TLV_RC_OK) {
        failed("decoding", rc);
        goto out;
    }
    back->n_readings = counts[READINGS_ENTRY];
    printf("decoded: %d readings, label \"%s\"%s\n", (int)counts[READINGS_ENTRY], back->label,
           back->urgent ? ", urgent" : "");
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
