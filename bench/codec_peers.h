/* SPDX-License-Identifier: MIT */
/*
 * The benchmark message under the two protobuf peers, behind a plain C
 * interface (their generated types share names, so each lives in a file of
 * its own).  Both are filled from report_values_get() and checked against
 * it.
 */
#ifndef BENCH_CODEC_PEERS_H
#define BENCH_CODEC_PEERS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* nanopb: static structures, encode into and decode from caller buffers. */
size_t peer_nanopb_message_size(void);
void peer_nanopb_fill(void *message);
size_t peer_nanopb_encode(const void *message, uint8_t *out, size_t capacity); /* 0: failed */
int peer_nanopb_decode(void *message, const uint8_t *in, size_t length);      /* 1: decoded */
int peer_nanopb_check(const void *message);                                   /* 1: equal */
const char *peer_nanopb_version(void);

/* protobuf-c: pack into a caller buffer; unpack allocates the message. */
void *peer_protobufc_new(void); /* filled */
void peer_protobufc_delete(void *message);
size_t peer_protobufc_packed_size(const void *message);
size_t peer_protobufc_encode(const void *message, uint8_t *out);
void *peer_protobufc_decode(const uint8_t *in, size_t length); /* NULL: failed */
void peer_protobufc_free_decoded(void *message);
int peer_protobufc_check(const void *message);
const char *peer_protobufc_version(void);

#ifdef __cplusplus
}
#endif

#endif /* BENCH_CODEC_PEERS_H */
