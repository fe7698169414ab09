/* SPDX-License-Identifier: MIT */
/* A program built from a schema by the installed tlvc: its compiled codec
 * and the engine under its generated table agree. */
#include <string.h>

#include "point.tlv.h"

int main(void) {
    struct point memory[2]; /* the point and its second path element, aligned */
    unsigned char wire[64];
    struct point *p = memory, *back = NULL;
    int32_t used = 0, size = 0, rc;
    memset(memory, 0, sizeof memory);
    p->x = 3;
    strcpy(p->label, "home");
    p->path_count = 2;
    if (tlvu_table_check(TLVU_TABLE_PTR(point_table), NULL) != TLV_RC_OK) return 1;
    if (point_encode(p, wire, (int32_t)sizeof wire, &used) != TLV_RC_OK) return 2;
    rc = tlvu_table_convert_tlv_to_struct_r((void **)&back, wire, used, TLVU_TABLE_PTR(point_table),
                                            TLVU_CF_STRICT, NULL);
    if (rc != TLV_RC_OK || back->x != 3 || strcmp(back->label, "home") != 0) return 3;
    if (point_decoded_size(&size, wire, used) != TLV_RC_OK || size != (int32_t)(sizeof(struct point) + 2 * sizeof(int32_t)))
        return 4;
    tlvu_free(back, (uint32_t)size); /* the size the decode allocated */
    return 0;
}
