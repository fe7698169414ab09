/* SPDX-License-Identifier: MIT */
/* The compiled C codecs of layouts.tlv behind a line protocol, for the
 * Python modules' differential test.  Each input line is
 *     MESSAGE FLAGS HEX
 * (the record's bytes in hex, at least one; FLAGS the decode flags in
 * decimal); each output line is
 *     DECODE_STATUS ENCODE_STATUS HEX
 * the decode's status, then (after TLV_RC_OK or TLV_RC_UNKNOWN_TYPE) the
 * status of encoding the decoded structure again and its bytes; "- -"
 * when there was nothing to encode. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "layouts.tlv.h"

/* The user-defined fields: four raw bytes each, refused under
 * TLVU_CF_STRICT when another length arrives. */
static int32_t raw_out(void *field, void **value_ptr, int32_t *value_len) {
    *value_ptr = field;
    *value_len = 4;
    return TLV_RC_OK;
}

static int32_t raw_in(uint8_t *field, const void *value, int32_t length) {
    memcpy(field, value, (size_t)(length < 4 ? length : 4));
    return length == 4 ? TLV_RC_OK : 9;
}

int32_t raw_to_tlv(void *source, int32_t endian, void **value_ptr, int32_t *value_len,
                   uint8_t *free_value) {
    (void)endian;
    (void)free_value;
    return raw_out(((struct custom *)source)->raw, value_ptr, value_len);
}

int32_t raw_from_tlv(void *target, const void *value, int32_t length, int32_t endian) {
    (void)endian;
    return raw_in(((struct custom *)target)->raw, value, length);
}

int32_t raw_length(void *source) {
    (void)source;
    return 4;
}

int32_t raws_to_tlv(void *source, int32_t endian, void **value_ptr, int32_t *value_len,
                    uint8_t *free_value) {
    (void)endian;
    (void)free_value;
    return raw_out(source, value_ptr, value_len);
}

int32_t raws_from_tlv(void *target, const void *value, int32_t length, int32_t endian) {
    (void)endian;
    return raw_in((uint8_t *)target, value, length);
}

int32_t raws_length(void *source) {
    (void)source;
    return 4;
}

/* Decodes a record, and encodes what it decoded again. */
typedef int32_t (*round_trip_fn)(const uint8_t *in, int32_t len, uint32_t flags,
                                 int32_t *encode_rc, void **out, int32_t *out_len,
                                 int32_t *used);

#define ROUND_TRIP(name)                                                                   \
    static int32_t name##_round_trip(const uint8_t *in, int32_t len, uint32_t flags,       \
                                     int32_t *encode_rc, void **out, int32_t *out_len,     \
                                     int32_t *used) {                                      \
        struct name *s = NULL;                                                             \
        int32_t size = 0, rc = name##_decode_alloc(&s, &size, in, len, flags, NULL);       \
        if (rc == TLV_RC_OK || rc == TLV_RC_UNKNOWN_TYPE)                                  \
            *encode_rc = name##_encode_alloc(s, out, out_len, used);                       \
        if (s != NULL) tlvu_free(s, (uint32_t)size);                                       \
        return rc;                                                                         \
    }

ROUND_TRIP(scalars)
ROUND_TRIP(hscalars)
ROUND_TRIP(blocks)
ROUND_TRIP(groups)
ROUND_TRIP(arrays)
ROUND_TRIP(words)
ROUND_TRIP(node)
ROUND_TRIP(chain)
ROUND_TRIP(netnode)
ROUND_TRIP(outer)
ROUND_TRIP(lambda)
ROUND_TRIP(len)
ROUND_TRIP(custom)
ROUND_TRIP(point)
ROUND_TRIP(hpoint)

static const struct {
    const char *name;
    round_trip_fn fn;
} kMessages[] = {
    {"scalars", scalars_round_trip}, {"hscalars", hscalars_round_trip},
    {"blocks", blocks_round_trip},   {"groups", groups_round_trip},
    {"arrays", arrays_round_trip},   {"words", words_round_trip},
    {"node", node_round_trip},       {"chain", chain_round_trip},
    {"netnode", netnode_round_trip}, {"outer", outer_round_trip},
    {"lambda", lambda_round_trip},   {"len", len_round_trip},
    {"custom", custom_round_trip},   {"point", point_round_trip},
    {"hpoint", hpoint_round_trip},
};

/* One line, without its newline, in memory that grows; NULL at the end. */
static char *read_line(char **buf, size_t *room) {
    size_t n = 0;
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
        if (n + 1 >= *room) {
            char *bigger = (char *)realloc(*buf, *room * 2);
            if (bigger == NULL) exit(3);
            *buf = bigger;
            *room *= 2;
        }
        (*buf)[n++] = (char)c;
    }
    if (c == EOF && n == 0) return NULL;
    (*buf)[n] = '\0';
    return *buf;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

static void answer(const char *line) {
    char name[64];
    unsigned long flags = 0;
    int skip = 0;
    const char *hex;
    size_t i, digits;
    uint8_t *in;
    void *out = NULL;
    int32_t out_len = 0, used = 0, encode_rc = -1, rc = -1;
    if (sscanf(line, "%63s %lu %n", name, &flags, &skip) != 2) exit(4);
    hex = line + skip;
    digits = strlen(hex);
    if (digits == 0 || digits % 2 != 0) exit(4); /* no length 0: it means "no limit" */
    in = (uint8_t *)malloc(digits / 2 + 1);
    if (in == NULL) exit(3);
    for (i = 0; i < digits; i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) exit(4);
        in[i / 2] = (uint8_t)(hi * 16 + lo);
    }
    for (i = 0; i < sizeof kMessages / sizeof kMessages[0]; ++i)
        if (strcmp(kMessages[i].name, name) == 0)
            rc = kMessages[i].fn(in, (int32_t)(digits / 2), (uint32_t)flags, &encode_rc, &out, &out_len, &used);
    if (rc < 0) exit(4);
    printf("%d ", (int)rc);
    if (encode_rc < 0) {
        printf("- -\n");
    } else {
        printf("%d ", (int)encode_rc);
        if (encode_rc != TLV_RC_OK) printf("-");
        for (i = 0; encode_rc == TLV_RC_OK && i < (size_t)used; ++i)
            printf("%02x", ((const uint8_t *)out)[i]);
        printf("\n");
    }
    if (out != NULL) tlvu_free(out, (uint32_t)out_len);
    free(in);
}

int main(void) {
    size_t room = 4096;
    char *buf = (char *)malloc(room);
    const char *line;
    if (buf == NULL) return 3;
    while ((line = read_line(&buf, &room)) != NULL) answer(line);
    free(buf);
    return 0;
}
