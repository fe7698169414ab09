/* SPDX-License-Identifier: MIT */
/*
 * libmnl's netlink attributes as the peer of the 16-bit aligned layout in
 * host order (a 16-bit length and type, values padded to 4 bytes).  Kept in
 * C: libmnl's iteration macro is C only.
 */
#ifndef BENCH_PEER_MNL_H
#define BENCH_PEER_MNL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes before the first attribute, and each attribute's header. */
size_t peer_mnl_message_header(void);
size_t peer_mnl_attribute_header(void);

/* Puts n attributes of v bytes with mnl_attr_put into buf (after a netlink
 * message header); the type of attribute i is (i & 0xff) + 1 and its value
 * is the v bytes at pool + (i % pool_values) * stride.  Returns the
 * message's length. */
size_t peer_mnl_build(void *buf, int n, int v, const uint8_t *pool, size_t stride,
                      int pool_values);

/* Walks the attributes with mnl_attr_for_each, summing type, length and
 * the value's offset in buf. */
uint64_t peer_mnl_walk(const void *buf);

#ifdef __cplusplus
}
#endif

#endif /* BENCH_PEER_MNL_H */
