/* SPDX-License-Identifier: MIT */
/*
 * tlv_route_demo: a recursive structure.  A route is a chain of hops; each
 * hop is followed in memory by the rest of the route, and travels as a TLV
 * array that holds the next hop as a nested array of the same kind.  One
 * table describes every hop and names itself as the table of the next one.
 *
 * The demo checks the table, encodes a route of four hops, decodes it back,
 * converts it to the 32-bit layout and back, and then shows that a route
 * nested deeper than TLVU_MAX_NESTING levels is refused instead of
 * exhausting the stack.
 */
#include <tlv/conversion.h>
#include <tlv/template.h>

#include <stdio.h>
#include <string.h>

struct hop {
    uint32_t address; /* network order on the wire */
    uint16_t cost;    /* network order on the wire */
    uint16_t more;    /* 1 when another hop follows this one */
};

enum { T_ADDRESS = 1, T_COST, T_MORE, T_NEXT };
enum { NUM_HOPS = 4, DEEP_HOPS = TLVU_MAX_NESTING + 2 };

static int32_t next_hops(void *hop) { return ((struct hop *)hop)->more; }

/* The table names itself as the sub-table of the hop that follows. */
TLVU_TABLE_TYPE(hop_table_type, 4);
static struct hop_table_type hop_table = {
    TLVU_HEADER(struct hop, 0, NULL),
    {TLVU_ENDIAN_FIELD(T_ADDRESS, struct hop, address),
     TLVU_ENDIAN_FIELD(T_COST, struct hop, cost),
     TLVU_ENDIAN_FIELD(T_MORE, struct hop, more),
     TLVU_TRAILING_NESTED(T_NEXT, struct hop, struct hop, TLVU_TABLE_PTR(hop_table), next_hops),
     TLVU_END}};

static void fill_route(struct hop *route, int n) {
    int i;
    for (i = 0; i < n; ++i) {
        route[i].address = 0x0A000001u + (uint32_t)i;
        route[i].cost = (uint16_t)(10 * (i + 1));
        route[i].more = (uint16_t)(i + 1 < n ? 1 : 0);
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

    /* The check follows the table into itself once and accepts it. */
    if (tlvu_table_check(table, NULL) != TLV_RC_OK) return 1;
    printf("hop table: checked\n");
    fill_route(route, NUM_HOPS);
    print_route("route", route, NUM_HOPS);

    rc = tlvu_table_convert_struct_to_tlv(&buf, &buf_len, table, route, 0, &used, 0);
    if (rc != TLV_RC_OK) {
        printf("encoding failed: %d\n", (int)rc);
        return 1;
    }
    printf("encoded: %d bytes, %d levels of nesting\n", (int)used, NUM_HOPS - 1);

    /* The decoder lays the hops out one after another, as they were. */
    rc = tlvu_table_convert_tlv_to_struct((void **)&back, buf, used, table, 0);
    tlvu_table_get_struct_size_from_tlv(&size, buf, (uint32_t)used, table);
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
    rc = tlvu_table_convert_struct_to_tlv(&buf, &buf_len, table, deep, 0, &used, 0);
    printf("a route of %d hops (%d levels): %s\n", DEEP_HOPS, DEEP_HOPS - 1,
           rc == TLV_RC_ERROR && buf == NULL ? "refused" : "NOT refused");
    ok = ok && rc == TLV_RC_ERROR && buf == NULL;

    printf("%s\n", ok ? "round trip OK" : "round trip FAILED");
    return ok ? 0 : 1;
}
