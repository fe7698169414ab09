/* SPDX-License-Identifier: MIT */
/* A peer of one version of the evolution schema (evolve_v1.tlv or
 * evolve_v2.tlv): it writes a sample of each record and reads any record
 * back as text, through the codecs tlvc generated for its version.  Each
 * version lives in a shared library of its own, so that the two versions'
 * codecs, which have the same names, never meet. */
#ifndef EVOLVE_PEER_H
#define EVOLVE_PEER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The records, one per message of the schema. */
enum evolve_record {
    EVOLVE_ADDED,
    EVOLVE_REMOVED,
    EVOLVE_RENAMED,
    EVOLVE_SINGLE,
    EVOLVE_NESTED,
    EVOLVE_LONGER_NAME,
    EVOLVE_LONGER_LIST,
    EVOLVE_MORE_VALUES,
    EVOLVE_RECORDS
};

#if defined(__GNUC__)
#define EVOLVE_PEER_API __attribute__((visibility("default")))
#else
#define EVOLVE_PEER_API
#endif

/* Encodes the version's sample of `record` into buf; the codec's status. */
EVOLVE_PEER_API int32_t evolve_v1_write(int record, uint8_t *buf, int32_t buf_len, int32_t *used);
EVOLVE_PEER_API int32_t evolve_v2_write(int record, uint8_t *buf, int32_t buf_len, int32_t *used);

/* Decodes `record` from the array with the call flags given and writes its
 * fields as text ("id=7 name=seven"); the codec's status. */
EVOLVE_PEER_API int32_t evolve_v1_read(int record, const uint8_t *array, int32_t len, uint32_t flags,
                                       char *text, size_t room);
EVOLVE_PEER_API int32_t evolve_v2_read(int record, const uint8_t *array, int32_t len, uint32_t flags,
                                       char *text, size_t room);

#ifdef __cplusplus
}
#endif

#endif /* EVOLVE_PEER_H */
