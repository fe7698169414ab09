/* SPDX-License-Identifier: MIT */
/* The benchmark message under the table engine, and its hand-written codec. */
#include "codec_tlv.h"

#include <stdlib.h>
#include <string.h>

#include "report_values.h"

/* Describes one report structure to the table engine and also encodes and decodes it by hand, so
   that both can be measured on the same message. The wire form is a 4-byte count followed by TLVs,
   each with a 16-bit type, a 16-bit length and an unpadded value, all in network order. The
   position travels as a complete array of this form inside one TLV. A report is allocated with
   room for its samples, filled, encoded, decoded and then checked field by field. The tables and
   the hand-written codec share the type numbers, so a change to a field must be made in both. */
struct bench_position {
    int32_t latitude;
    int32_t longitude;
    int32_t altitude;
    uint16_t zone;
};

/* The 64-bit members decide the padding: after session, at offset 12, an ABI with 8-byte alignment
   skips 4 bytes to 16, while i386 continues at 12. That is the difference between the two sizes in
   codec_tlv.h. */
struct bench_report {
    uint16_t version;
    uint16_t flags;
    uint32_t sequence;
    uint32_t session;
    uint64_t timestamp;
    uint64_t object_id;
    int32_t temperature;
    int32_t pressure;
    uint32_t source_addr;
    uint32_t dest_addr;
    uint16_t source_port;
    uint16_t dest_port;
    uint8_t priority; /* priority, qos and mask travel in one TLV */
    uint8_t qos;
    uint32_t mask;
    uint32_t counters[REPORT_COUNTERS]; /* one TLV each */
    struct bench_position where;        /* a nested array */
    uint8_t blob[REPORT_BLOB];
    uint32_t checksum;
    uint8_t kind;
    int32_t n_samples; /* not sent */
    uint16_t samples[]; /* one TLV each */
};

/* Wire types, numbered upwards from 1 to T_SAMPLES = 19. Inserting a name in the middle renumbers
   those after it and so changes the encoded bytes. */
enum {
    T_VERSION = 1, T_FLAGS, T_SEQUENCE, T_SESSION, T_TIMESTAMP, T_OBJECT_ID, T_TEMPERATURE,
    T_PRESSURE, T_SOURCE_ADDR, T_DEST_ADDR, T_SOURCE_PORT, T_DEST_PORT, T_STATUS, T_COUNTERS,
    T_WHERE, T_BLOB, T_CHECKSUM, T_KIND, T_SAMPLES
};
/* Types inside the nested position array. They may repeat the numbers above because that array is
   decoded with its own table or its own switch. */
enum { P_LATITUDE = 1, P_LONGITUDE, P_ALTITUDE, P_ZONE };

/* A check at compile time: when the size differs from the constant, the array gets the size -1 and
   the build stops. */
typedef char bench_report_struct_size_is_right
    [sizeof(struct bench_report) == BENCH_REPORT_STRUCT_SIZE ? 1 : -1];

/* Supplies the element count of the variable array, which the table cannot take from the
   structure's declared size because samples has no fixed length. */
static int32_t count_samples(void *structure) {
    return ((struct bench_report *)structure)->n_samples;
}

/* Four entries and the terminator; T_WHERE in the report table refers to this table, so it has to
   be defined first. */
static TLVU_TABLE(position_table, 4) = {
    TLVU_HEADER(struct bench_position, 0, NULL), {
        TLVU_ENDIAN_FIELD(P_LATITUDE, struct bench_position, latitude),
        TLVU_ENDIAN_FIELD(P_LONGITUDE, struct bench_position, longitude),
        TLVU_ENDIAN_FIELD(P_ALTITUDE, struct bench_position, altitude),
        TLVU_ENDIAN_FIELD(P_ZONE, struct bench_position, zone),
        TLVU_END } };

/* Index of the samples' entry: its cur_idx counts the decoded samples. */
enum { SAMPLES_ENTRY = BENCH_REPORT_SAMPLES_ENTRY };

/* The 19 types take 21 entries because T_STATUS needs three: a head and two members. Samples
   therefore sits at index 20. Adding or removing an entry means adjusting both constants in
   codec_tlv.h. For the status group the endian flag is given on the head alone, and blob and kind
   go without it because bytes have no order to convert. n_samples has no entry, so it is not part
   of the encoding. */
static TLVU_TABLE(report_table, BENCH_REPORT_ENTRIES) = {
    TLVU_HEADER(struct bench_report, 0, NULL), {
        TLVU_ENDIAN_FIELD(T_VERSION, struct bench_report, version),
        TLVU_ENDIAN_FIELD(T_FLAGS, struct bench_report, flags),
        TLVU_ENDIAN_FIELD(T_SEQUENCE, struct bench_report, sequence),
        TLVU_ENDIAN_FIELD(T_SESSION, struct bench_report, session),
        TLVU_ENDIAN_FIELD(T_TIMESTAMP, struct bench_report, timestamp),
        TLVU_ENDIAN_FIELD(T_OBJECT_ID, struct bench_report, object_id),
        TLVU_ENDIAN_FIELD(T_TEMPERATURE, struct bench_report, temperature),
        TLVU_ENDIAN_FIELD(T_PRESSURE, struct bench_report, pressure),
        TLVU_ENDIAN_FIELD(T_SOURCE_ADDR, struct bench_report, source_addr),
        TLVU_ENDIAN_FIELD(T_DEST_ADDR, struct bench_report, dest_addr),
        TLVU_ENDIAN_FIELD(T_SOURCE_PORT, struct bench_report, source_port),
        TLVU_ENDIAN_FIELD(T_DEST_PORT, struct bench_report, dest_port),
        TLVU_GROUP_HEAD(T_STATUS, struct bench_report, priority, TLVU_EF_ENDIAN),
        TLVU_GROUP_MEMBER(T_STATUS, struct bench_report, qos),
        TLVU_GROUP_MEMBER(T_STATUS, struct bench_report, mask),
        TLVU_ARRAY(T_COUNTERS, struct bench_report, counters, TLVU_EF_ENDIAN),
        TLVU_NESTED(T_WHERE, struct bench_report, where, TLVU_TABLE_PTR(position_table)),
        TLVU_FIELD(T_BLOB, struct bench_report, blob, 0),
        TLVU_ENDIAN_FIELD(T_CHECKSUM, struct bench_report, checksum),
        TLVU_FIELD(T_KIND, struct bench_report, kind, 0),
        TLVU_VAR_ARRAY(T_SAMPLES, struct bench_report, samples, TLVU_EF_ENDIAN, count_samples),
        TLVU_END } };

tlvu_template_table *bench_report_table(void) { return TLVU_TABLE_PTR(report_table); }

/* sizeof leaves out the flexible array, so the samples are added: 184 + 16 * 2 = 216 bytes, or 212
   on i386. */
int32_t bench_report_size(void) {
    return (int32_t)(sizeof(struct bench_report) + REPORT_SAMPLES * sizeof(uint16_t));
}

/* Returns NULL when the allocation fails. */
struct bench_report *bench_report_new(void) {
    return (struct bench_report *)calloc(1, (size_t)bench_report_size());
}

void bench_report_free(struct bench_report *report) { free(report); }

/* Writes REPORT_SAMPLES elements past the fixed part, so the report must have the size that
   bench_report_new gives it. */
void bench_report_fill(struct bench_report *r) {
    const struct report_values *v = report_values_get();
    int i;
    r->version = v->version;
    r->flags = v->flags;
    r->sequence = v->sequence;
    r->session = v->session;
    r->timestamp = v->timestamp;
    r->object_id = v->object_id;
    r->temperature = v->temperature;
    r->pressure = v->pressure;
    r->source_addr = v->source_addr;
    r->dest_addr = v->dest_addr;
    r->source_port = v->source_port;
    r->dest_port = v->dest_port;
    r->priority = v->priority;
    r->qos = v->qos;
    r->mask = v->mask;
    memcpy(r->counters, v->counters, sizeof r->counters);
    r->where.latitude = v->latitude;
    r->where.longitude = v->longitude;
    r->where.altitude = v->altitude;
    r->where.zone = v->zone;
    memcpy(r->blob, v->blob, sizeof r->blob);
    r->checksum = v->checksum;
    r->kind = v->kind;
    /* count_samples and the hand encoder both read this, so it must be set before encoding. */
    r->n_samples = REPORT_SAMPLES;
    for (i = 0; i < REPORT_SAMPLES; ++i) r->samples[i] = v->samples[i];
}

/* The count is an argument because decoding does not store it in n_samples. Fields are compared
   one by one, which keeps padding bytes out of the result. */
int bench_report_check(const struct bench_report *r, int32_t n_samples) {
    const struct report_values *v = report_values_get();
    int i;
    if (n_samples != REPORT_SAMPLES) return 0;
    for (i = 0; i < REPORT_SAMPLES; ++i)
        if (r->samples[i] != v->samples[i]) return 0;
    return r->version == v->version && r->flags == v->flags && r->sequence == v->sequence &&
           r->session == v->session && r->timestamp == v->timestamp &&
           r->object_id == v->object_id && r->temperature == v->temperature &&
           r->pressure == v->pressure && r->source_addr == v->source_addr &&
           r->dest_addr == v->dest_addr && r->source_port == v->source_port &&
           r->dest_port == v->dest_port && r->priority == v->priority && r->qos == v->qos &&
           r->mask == v->mask && memcmp(r->counters, v->counters, sizeof r->counters) == 0 &&
           r->where.latitude == v->latitude && r->where.longitude == v->longitude &&
           r->where.altitude == v->altitude && r->where.zone == v->zone &&
           memcmp(r->blob, v->blob, sizeof r->blob) == 0 && r->checksum == v->checksum &&
           r->kind == v->kind;
}

/* The count lives in the static table, not in the report, so it has to be read before another
   decode through that table replaces it. */
int32_t bench_report_samples_placed(void) { return report_table.entries[SAMPLES_ENTRY].cur_idx; }

/* ---- the hand-written codec ------------------------------------------------- */

static uint8_t *put16(uint8_t *p, uint16_t v) {
    /* High byte first whatever the host's order: 0x1234 becomes 12 34. The put functions return
       the position after what they wrote, so calls can be chained. */
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
    return p + 2;
}

static uint8_t *put32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
    return p + 4;
}

static uint8_t *put64(uint8_t *p, uint64_t v) {
    /* The inner call writes the high half and returns p + 4, where the outer call puts the low
       half. */
    return put32(put32(p, (uint32_t)(v >> 32)), (uint32_t)v);
}

static uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

static uint32_t get32(const uint8_t *p) {
    /* The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would
       overflow a signed int. */
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) << 32 | get32(p + 4); }

/* The length counts the value alone, without these 4 bytes: tlv16(p, 1, 7) writes 00 01 00 02 00
   07. */
static uint8_t *header(uint8_t *p, uint16_t type, uint16_t length) {
    return put16(put16(p, type), length);
}

static uint8_t *tlv16(uint8_t *p, uint16_t type, uint16_t v) { return put16(header(p, type, 2), v); }
static uint8_t *tlv32(uint8_t *p, uint16_t type, uint32_t v) { return put32(header(p, type, 4), v); }
static uint8_t *tlv64(uint8_t *p, uint16_t type, uint64_t v) { return put64(header(p, type, 8), v); }

/* Bytes of the encoded report: 41 TLVs. */
enum {
    /* The count word, three 32-bit TLVs of 8 bytes and one 16-bit TLV of 6: 34 bytes. */
    POSITION_BYTES = 4 + 3 * 8 + 6,
    /* In order: the count, four 16-bit, six 32-bit and two 64-bit TLVs, status, counters,
       position, blob, checksum, kind and samples. With 8 counters, a 64-byte blob and 16 samples
       this makes 389. */
    REPORT_BYTES = 4 + 4 * 6 + 6 * 8 + 2 * 12 + 10 + REPORT_COUNTERS * 8 + (4 + POSITION_BYTES) +
                   (4 + REPORT_BLOB) + 8 + 5 + REPORT_SAMPLES * 6
};

int32_t bench_report_hand_encode(const struct bench_report *r, uint8_t *out, int32_t capacity) {
    /* Leaves the first 4 bytes for the count, which is stored last. */
    uint8_t *p = out + 4;
    int32_t i;
    if (capacity < REPORT_BYTES) return 0;
    p = tlv16(p, T_VERSION, r->version);
    p = tlv16(p, T_FLAGS, r->flags);
    p = tlv32(p, T_SEQUENCE, r->sequence);
    p = tlv32(p, T_SESSION, r->session);
    p = tlv64(p, T_TIMESTAMP, r->timestamp);
    p = tlv64(p, T_OBJECT_ID, r->object_id);
    /* The cast keeps the bit pattern, so -5 travels as FF FF FF FB and the decoder's cast back
       restores it. */
    p = tlv32(p, T_TEMPERATURE, (uint32_t)r->temperature);
    p = tlv32(p, T_PRESSURE, (uint32_t)r->pressure);
    p = tlv32(p, T_SOURCE_ADDR, r->source_addr);
    p = tlv32(p, T_DEST_ADDR, r->dest_addr);
    p = tlv16(p, T_SOURCE_PORT, r->source_port);
    p = tlv16(p, T_DEST_PORT, r->dest_port);
    /* One TLV carries three fields packed as 1 + 1 + 4 bytes, without the padding that the
       structure has before mask. */
    p = header(p, T_STATUS, 6);
    *p++ = r->priority;
    *p++ = r->qos;
    p = put32(p, r->mask);
    for (i = 0; i < REPORT_COUNTERS; ++i) p = tlv32(p, T_COUNTERS, r->counters[i]);
    /* The length covers the inner array's own count word as well as its four TLVs. */
    p = header(p, T_WHERE, POSITION_BYTES);
    p = put32(p, 4);
    p = tlv32(p, P_LATITUDE, (uint32_t)r->where.latitude);
    p = tlv32(p, P_LONGITUDE, (uint32_t)r->where.longitude);
    p = tlv32(p, P_ALTITUDE, (uint32_t)r->where.altitude);
    p = tlv16(p, P_ZONE, r->where.zone);
    p = header(p, T_BLOB, REPORT_BLOB);
    memcpy(p, r->blob, REPORT_BLOB);
    p += REPORT_BLOB;
    p = tlv32(p, T_CHECKSUM, r->checksum);
    p = header(p, T_KIND, 1);
    *p++ = r->kind;
    for (i = 0; i < r->n_samples; ++i) p = tlv16(p, T_SAMPLES, r->samples[i]);
    /* Twelve scalars, status, the counters, the position, then blob, checksum and kind, then the
       samples: 12 + 1 + 8 + 1 + 3 + 16 = 41. The position counts as one, since its inner TLVs have
       their own count. */
    put32(out, (uint32_t)(12 + 1 + REPORT_COUNTERS + 1 + 3 + r->n_samples));
    return (int32_t)(p - out);
}

/* Reads the value of a T_WHERE TLV as an array of its own; in points at the inner count and length
   is that TLV's length. */
static int decode_position(struct bench_position *w, const uint8_t *in, uint16_t length) {
    const uint8_t *p = in + 4, *end = in + length;
    uint32_t n = get32(in), i;
    for (i = 0; i < n; ++i) {
        uint16_t type = get16(p), len = get16(p + 2);
        const uint8_t *v = p + 4;
        /* A value reaching past the end stops the decode with -1; fields stored before that keep
           their new values. */
        if (v + len > end) return -1;
        switch (type) {
        case P_LATITUDE: w->latitude = (int32_t)get32(v); break;
        case P_LONGITUDE: w->longitude = (int32_t)get32(v); break;
        case P_ALTITUDE: w->altitude = (int32_t)get32(v); break;
        case P_ZONE: w->zone = get16(v); break;
        default: break;
        }
        p = v + len;
    }
    return 0;
}

/* Takes the TLVs in whatever order they come. A repeated scalar overwrites the earlier one, and a
   field that does not arrive keeps what the report held before. */
int32_t bench_report_hand_decode(struct bench_report *r, const uint8_t *in, int32_t length) {
    const uint8_t *p = in + 4, *end = in + length;
    uint32_t n = get32(in), i;
    int32_t counters = 0, samples = 0;
    for (i = 0; i < n; ++i) {
        uint16_t type = get16(p), len = get16(p + 2);
        const uint8_t *v = p + 4;
        if (v + len > end) return -1;
        switch (type) {
        case T_VERSION: r->version = get16(v); break;
        case T_FLAGS: r->flags = get16(v); break;
        case T_SEQUENCE: r->sequence = get32(v); break;
        case T_SESSION: r->session = get32(v); break;
        case T_TIMESTAMP: r->timestamp = get64(v); break;
        case T_OBJECT_ID: r->object_id = get64(v); break;
        case T_TEMPERATURE: r->temperature = (int32_t)get32(v); break;
        case T_PRESSURE: r->pressure = (int32_t)get32(v); break;
        case T_SOURCE_ADDR: r->source_addr = get32(v); break;
        case T_DEST_ADDR: r->dest_addr = get32(v); break;
        case T_SOURCE_PORT: r->source_port = get16(v); break;
        case T_DEST_PORT: r->dest_port = get16(v); break;
        case T_STATUS:
            r->priority = v[0];
            r->qos = v[1];
            r->mask = get32(v + 2);
            break;
        case T_COUNTERS:
            /* Counters share one type, so the order of arrival picks the slot; any beyond
               REPORT_COUNTERS are skipped. */
            if (counters < REPORT_COUNTERS) r->counters[counters++] = get32(v);
            break;
        case T_WHERE:
            if (decode_position(&r->where, v, len) != 0) return -1;
            break;
        case T_BLOB: memcpy(r->blob, v, REPORT_BLOB); break;
        case T_CHECKSUM: r->checksum = get32(v); break;
        case T_KIND: r->kind = v[0]; break;
        case T_SAMPLES:
            if (samples < REPORT_SAMPLES) r->samples[samples++] = get16(v);
            break;
        default: break;
        }
        /* Steps by the stated length, which also carries the loop over unknown types. */
        p = v + len;
    }
    /* n_samples is left untouched, so the caller passes this result to bench_report_check. */
    return samples;
}
