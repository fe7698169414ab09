/* SPDX-License-Identifier: MIT */
/*
 * The benchmark message as this library carries it: a C structure of
 * about twenty fields (network-order scalars, a fixed array of 8 u32, a
 * nested position, a status group, a 64-byte blob and a variable array of
 * 16 samples as its last member) and the template tables that describe it.
 *
 * Also a hand-written encoder and decoder of exactly the same TLV bytes,
 * with no table and no checks beyond one capacity test: the limit that the
 * table engine is measured against.
 *
 * The structure is opaque to C++ (it ends in a flexible array member).
 */
#ifndef BENCH_CODEC_TLV_H
#define BENCH_CODEC_TLV_H

#include <tlv/template.h>

#ifdef __cplusplus
extern "C" {
#endif

struct bench_report;

/* sizeof(struct bench_report), for code that handles the report as plain
 * bytes of that size (codec_tlv.c checks it): i386 aligns its 64-bit members
 * to 4 bytes, the other ABIs (x86-64, s390x, ARM) to 8. */
#if defined(__i386__)
#define BENCH_REPORT_STRUCT_SIZE 180
#else
#define BENCH_REPORT_STRUCT_SIZE 184
#endif

tlvu_template_table *bench_report_table(void);

/* Bytes of a report holding all its samples. */
int32_t bench_report_size(void);

/* A zero-filled report of bench_report_size() bytes; release with
 * bench_report_free. */
struct bench_report *bench_report_new(void);
void bench_report_free(struct bench_report *report);

/* Fills every field from report_values_get(). */
void bench_report_fill(struct bench_report *report);

/* 1 when every field, and n_samples samples, equal report_values_get(). */
int bench_report_check(const struct bench_report *report, int32_t n_samples);

/* The samples that the table engine's last decode placed. */
int32_t bench_report_samples_placed(void);

/* The report table's entries before its terminator, and the samples'
 * entry: its slot of the re-entrant decode's counts. */
enum { BENCH_REPORT_ENTRIES = 21, BENCH_REPORT_SAMPLES_ENTRY = 20 };

/* Hand-written codec.  Encode returns the bytes written (0 when they do not
 * fit); decode returns the number of samples stored, -1 on a malformed
 * array. */
int32_t bench_report_hand_encode(const struct bench_report *report, uint8_t *out,
                                 int32_t capacity);
int32_t bench_report_hand_decode(struct bench_report *report, const uint8_t *in, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* BENCH_CODEC_TLV_H */
