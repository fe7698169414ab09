/* SPDX-License-Identifier: MIT */
/*
 * tlv_route_demo: a recursive structure, from a schema.  A route is a chain
 * of hops; each hop is followed in memory by the rest of the route, and
 * travels as a TLV array that holds the next hop as a nested array of the
 * same kind.  examples/route.tlv declares the hop; tlvc writes struct hop,
 * its table (which names itself as the table of the next hop) and its
 * compiled codecs.
 *
 * The demo checks the table, encodes a route of four hops, decodes it back,
 * converts it to the 32-bit layout and back, and then shows that a route
 * nested deeper than TLVU_MAX_NESTING levels is refused instead of
 * exhausting the stack.
 */
#include <tlv/conversion.h>

#include <stdio.h>
#include <string.h>

#include "route.tlv.h"

enum { NUM_HOPS = 4, DEEP_HOPS = TLVU_MAX_NESTING + 2 };

static void fill_route(struct hop *route, int n) {
    int i;
    for (i = 0; i < n; ++i) {
        route[i].address = 0x0A000001u + (uint32_t)i;
        route[i].cost = (uint16_t)(10 * (i + 1));
        route[i].next_count = i + 1 < n ? 1 : 0;
    }
}

static void print_route(const char *what, const struct hop *route, int n) {
    int i;
    printf("%s:", what);
    for (i = 0; i < n; ++i)
        printf(" %u.%u.%u.%u (cost %u)", (unsigned)(route[i].address >> 24),
               (unsigned)((route[i].address >> 16) & 0xFF), (unsigned)((route[i].address >> 8) & 0xFF),
               (unsigned)(route[i].address & 0xFF), (unsigned)route[i].cost);
    printf("\n");
}

int main(void) {
    struct hop route[NUM_HOPS];
    static struct hop deep[DEEP_HOPS];
    tlvu_template_table *table = TLVU_TABLE_PTR(hop_table);
    void *buf = NULL, *wide = NULL, *narrow = NULL;
    int32_t buf_len = 0, used = 0, size = 0;
    uint32_t wide_size = 0, narrow_size = 0, wide_used = 0, narrow_used = 0;
    struct hop *back = NULL;
    int32_t rc;
    int ok;

    /* The check follows the generated table into itself once and accepts it. */
    if (tlvu_table_check(table, NULL) != TLV_RC_OK) return 1;
    printf("hop table: checked\n");
    /* Zeroed first, padding included: the decoded copy is compared whole. */
    memset(route, 0, sizeof route);
    fill_route(route, NUM_HOPS);
    print_route("route", route, NUM_HOPS);

    rc = hop_encode_alloc(route, &buf, &buf_len, &used);
    if (rc != TLV_RC_OK) {
        printf("encoding failed: %d\n", (int)rc);
        return 1;
    }
    printf("encoded: %d bytes, %d levels of nesting\n", (int)used, NUM_HOPS - 1);

    /* The decoder lays the hops out one after another, as they were, and
     * counts each hop's next one. */
    rc = hop_decode_alloc(&back, &size, buf, used, TLVU_CF_STRICT, NULL);
    if (rc != TLV_RC_OK || size != (int32_t)sizeof route) {
        printf("decoding failed: %d\n", (int)rc);
        return 1;
    }
    print_route("decoded", back, NUM_HOPS);
    ok = memcmp(back, route, sizeof route) == 0;
    tlvu_free(back, (uint32_t)size);

    /* Every level of the width conversion follows the same table. */
    rc = tlv_conv_to_thirtytwo(buf, table, &wide, &wide_size, 0, &wide_used);
    if (rc == TLV_RC_OK)
        rc = tlv_conv_to_sixteen(wide, table, &narrow, &narrow_size, 0, &narrow_used);
    if (rc != TLV_RC_OK) {
        printf("conversion failed: %d\n", (int)rc);
        return 1;
    }
    printf("32-bit layout: %u bytes; back to 16 bits: %u bytes, %s\n", (unsigned)wide_size,
           (unsigned)narrow_size,
           narrow_size == (uint32_t)used && memcmp(narrow, buf, (size_t)used) == 0 ? "identical"
                                                                                  : "DIFFERENT");
    ok = ok && narrow_size == (uint32_t)used && memcmp(narrow, buf, (size_t)used) == 0;
    tlvu_free(wide, wide_size);
    tlvu_free(narrow, narrow_size);
    tlvu_free(buf, (uint32_t)buf_len);

    /* A route of more hops than the nesting limit allows is refused. */
    fill_route(deep, DEEP_HOPS);
    buf = NULL;
    buf_len = 0;
    rc = hop_encode_alloc(deep, &buf, &buf_len, &used);
    printf("a route of %d hops (%d levels): %s\n", DEEP_HOPS, DEEP_HOPS - 1,
           rc == TLV_RC_ERROR && buf == NULL ? "refused" : "NOT refused");
    ok = ok && rc == TLV_RC_ERROR && buf == NULL;

    printf("%s\n", ok ? "round trip OK" : "round trip FAILED");
    return ok ? 0 : 1;
}
