/* SPDX-License-Identifier: MIT */
/* The benchmark message's values: realistic magnitudes, no zeros (proto3
 * leaves zero scalars out, which would make the peers' work smaller). */
#include "report_values.h"

/* Keeps one static record that the first call to the getter fills and later calls return
   unchanged. The flag beside it starts at zero and is set only after the last field is written.
   Callers share the same storage through a const pointer, which stays valid for the life of the
   program. */
static struct report_values values;
static int filled;

const struct report_values *report_values_get(void) {
    static const uint32_t counters[REPORT_COUNTERS] = {17u,     912u,      40961u,     7u,
                                                       123456u, 3000000u,  99u,        0x7fffffffu};
    int i;
    if (filled) return &values;
    values.version = 2;
    values.flags = 0x0031;
    values.sequence = 0x01020304u;
    values.session = 0x00c0ffeeu;
    values.timestamp = 0x0000018c5a3b2f10ull;
    values.object_id = 0x0123456789abcdefull;
    values.temperature = -1250;
    values.pressure = 101325;
    values.source_addr = 0xc0a80001u;
    values.dest_addr = 0x0a000002u;
    values.source_port = 49152;
    values.dest_port = 443;
    values.priority = 3;
    values.qos = 1;
    values.mask = 0xdeadbeefu;
    for (i = 0; i < REPORT_COUNTERS; ++i) values.counters[i] = counters[i];
    values.latitude = -33868800;
    values.longitude = 151209000;
    values.altitude = 58;
    values.zone = 10;
    /* The cast keeps the low eight bits: i = 36 gives 255, i = 37 gives 262, stored as 6. None of
       the 64 bytes comes out zero. */
    for (i = 0; i < REPORT_BLOB; ++i) values.blob[i] = (uint8_t)(i * 7 + 3);
    values.checksum = 0x9e3779b9u;
    values.kind = 7;
    for (i = 0; i < REPORT_SAMPLES; ++i) values.samples[i] = (uint16_t)(1200 + 13 * i);
    filled = 1;
    return &values;
}
