/* SPDX-License-Identifier: MIT */
/*
 * The values of the benchmark message.  Every codec of the suite (this
 * library's table engine, its hand-written counterpart, nanopb and
 * protobuf-c) fills its own representation from this one record and checks
 * its decoded copy against it.
 */
#ifndef BENCH_REPORT_VALUES_H
#define BENCH_REPORT_VALUES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { REPORT_COUNTERS = 8, REPORT_BLOB = 64, REPORT_SAMPLES = 16 };

struct report_values {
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
    uint8_t priority; /* status group */
    uint8_t qos;
    uint32_t mask;
    uint32_t counters[REPORT_COUNTERS];
    int32_t latitude; /* position */
    int32_t longitude;
    int32_t altitude;
    uint16_t zone;
    uint8_t blob[REPORT_BLOB];
    uint32_t checksum;
    uint8_t kind;
    uint16_t samples[REPORT_SAMPLES];
};

/* The record, filled on first use. */
const struct report_values *report_values_get(void);

#ifdef __cplusplus
}
#endif

#endif /* BENCH_REPORT_VALUES_H */
