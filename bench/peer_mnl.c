/* SPDX-License-Identifier: MIT */
/* libmnl's side of the array build and walk benchmarks. */
#include "peer_mnl.h"

#include <libmnl/libmnl.h>

/* Builds and walks a netlink message through libmnl, with the header sizes exposed for the
   caller's arithmetic. */
size_t peer_mnl_message_header(void) { return MNL_NLMSG_HDRLEN; }
size_t peer_mnl_attribute_header(void) { return MNL_ATTR_HDRLEN; }

size_t peer_mnl_build(void *buf, int n, int v, const uint8_t *pool, size_t stride,
                      int pool_values) {
    struct nlmsghdr *nlh = mnl_nlmsg_put_header(buf);
    int i;
    /* nlmsg_len grows with each put, so it also marks where the next attribute goes. Types wrap
       after 256: i = 255 gives 256, i = 256 gives 1. pool_values must be nonzero. */
    for (i = 0; i < n; ++i)
        mnl_attr_put(nlh, (uint16_t)((i & 0xff) + 1), (size_t)v,
                     pool + (size_t)(i % pool_values) * stride);
    return nlh->nlmsg_len;
}

uint64_t peer_mnl_walk(const void *buf) {
    const struct nlmsghdr *nlh = (const struct nlmsghdr *)buf;
    const struct nlattr *attr;
    uint64_t sum = 0;
    mnl_attr_for_each(attr, nlh, 0) {
        sum += mnl_attr_get_type(attr) + mnl_attr_get_payload_len(attr) +
               (uint64_t)((const uint8_t *)mnl_attr_get_payload(attr) - (const uint8_t *)buf);
    }
    return sum;
}
