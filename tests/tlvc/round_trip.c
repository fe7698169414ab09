/* SPDX-License-Identifier: MIT */
/* The generated header and codecs used from C: a record through the
 * compiled encoder and decoder in caller memory, and the report of a
 * decode into too little.  Returns 0, or the line of the first check that
 * failed. */
#include <string.h>

#include "differential.tlv.h"
#include "round_trip_c.h"

#define EXPECT(c)                                                                          \
    do {                                                                                   \
        if (!(c)) return __LINE__;                                                         \
    } while (0)

int tlvc_c_round_trip(void) {
    /* Two structures' room each: the record and its three items, aligned. */
    struct record memory[2], back_memory[2];
    unsigned char wire[512];
    struct record *r = memory;
    struct record *back = back_memory;
    int32_t used = 0, counts[RECORD_ENTRIES];
    memset(memory, 0, sizeof memory);
    r->id = 7;
    strcpy(r->name, "c99");
    r->flags.mask = 0x01020304;
    r->items_count = 3;
    *record_items_at(r, 0) = 10;
    *record_items_at(r, 2) = 30;
    EXPECT(record_encode(r, wire, (int32_t)sizeof wire, &used) == TLV_RC_OK);
    EXPECT(used == record_encoded_size(r));
    EXPECT(record_decode(back, record_struct_size(3), wire, used, TLVU_CF_STRICT, counts) == TLV_RC_OK);
    EXPECT(back->id == 7 && strcmp(back->name, "c99") == 0 && back->flags.mask == 0x01020304);
    EXPECT(back->items_count == 3 && counts[RECORD_ITEMS_INDEX] == 3 && *record_items_at_const(back, 0) == 10 &&
           *record_items_at_const(back, 2) == 30);
    {
        /* Too little room for the three items: the report says so in one line. */
        tlvu_decode_report report;
        char line[128];
        EXPECT(record_decode_report(back, record_struct_size(2), wire, used, 0, NULL, &report) ==
               TLV_RC_NO_MEMORY);
        EXPECT(report.reason == TLVU_DR_CAPACITY && report.depth == 0);
        EXPECT(tlvu_decode_report_format(&report, line, sizeof line) > 0 &&
               strncmp(line, "array: the structure needs", 26) == 0);
    }
    return 0;
}
