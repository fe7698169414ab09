/* SPDX-License-Identifier: MIT */
/*
 * tlv_demo: builds a small record in each of the four TLV array layouts,
 * prints its bytes, walks it back and repacks it between the packed and the
 * aligned forms.
 */
#include <tlv/tlv.h>

#include <stdio.h>
#include <string.h>

/* Builds small TLV arrays in stack buffers, prints their bytes and reads some of them back. The
   16-bit array is filled first in a buffer that main owns, because the repacking step takes it as
   input. Each step returns nonzero as soon as a library call reports failure, and main then skips
   the remaining steps and exits with 1. The enum constant is the byte-order argument passed to the
   library calls. */
enum { NET = 1 };

static void print_bytes(const char *title, const uint8_t *bytes, int32_t size) {
    int32_t i;
    printf("%-28s %3d bytes:", title, (int)size);
    for (i = 0; i < size; ++i) printf(" %02x", bytes[i]);
    printf("\n");
}

static void print_value(const void *value, uint32_t length) {
    /* Values carry no terminator, so the precision bounds the read; a length of 0 prints empty
       quotes. */
    printf(" \"%.*s\"\n", (int)length, (const char *)value);
}

/* The record: a user name, a port number kept as text, and an empty flag. */
static int demo_array16(uint8_t *array, int32_t capacity) {
    void *cursor = NULL;
    int32_t used = 0;
    const void *walk = NULL;
    const void *value;
    uint16_t type, length;
    int32_t i, count;

    /* The buffer arrives uninitialized, and the appends build on the element count at its start,
       so that must read as zero first. */
    memset(array, 0, 4);
    if (tlv_array_append_tlv(array, &cursor, &used, capacity, 1, 5, "alice", NET) ||
        tlv_array_append_tlv(array, &cursor, &used, capacity, 2, 4, "8080", NET) ||
        tlv_array_append_tlv(array, &cursor, &used, capacity, 3, 0, NULL, NET))
        return 1;
    print_bytes("16-bit, network order", array, used);

    count = tlv_array_get_num_tlvs(array, NET);
    for (i = 0; i < count; ++i) {
        if (tlv_array_get_next_tlv(array, &type, &length, &value, NET, &walk)) return 1;
        printf("  type %u length %u", (unsigned)type, (unsigned)length);
        print_value(value, length);
    }
    /* A zero status is not enough here: a null value also counts as failure, before print_value
       can use it. */
    if (tlv_array_find_tlv(array, 2, &length, &value, NET) || value == NULL) return 1;
    printf("  find type 2:");
    print_value(value, length);
    return 0;
}

static int demo_array32(void) {
    uint8_t array[64];
    uint32_t offset = 0;
    const void *walk = NULL;
    const void *value;
    uint32_t type, length;

    memset(array, 0, 4);
    /* Type 70000 is above 65535, so it needs the 32-bit layout. offset carries the position from
       the first add to the second. */
    if (tlv32_array_add_tlv_with_offset(array, sizeof array - 4, 70000, 5, "wide!", NET, &offset) ||
        tlv32_array_add_tlv_with_offset(array, sizeof array - 4, 2, 2, "ok", NET, &offset))
        return 1;
    print_bytes("32-bit, network order", array, tlv32_array_size_get(array, NET));
    if (tlv32_array_get_next_tlv(array, &type, &length, &value, NET, &walk)) return 1;
    printf("  first: type %u length %u", (unsigned)type, (unsigned)length);
    print_value(value, length);
    return 0;
}

static int demo_aligned(const uint8_t *packed16) {
    uint8_t aligned[64], back[64], wide[64], legacy[64];
    int32_t size;

    memset(aligned, 0, sizeof aligned);
    if (tlv_convert_aligned(aligned, sizeof aligned, packed16, NET)) return 1;
    print_bytes("16-bit aligned (repacked)", aligned, tlv_aligned_array_size_get(aligned, NET));
    if (tlv_convert_unaligned(back, sizeof back, aligned, NET)) return 1;
    /* The size comes from the repacked array itself, so the comparison stops before the
       uninitialized rest of back. */
    size = tlv_array_size_get(back, NET);
    printf("  repacked back: %s\n",
           memcmp(back, packed16, (size_t)size) == 0 ? "identical bytes" : "DIFFERENT");

    memset(wide, 0, sizeof wide);
    if (tlv32_aligned_array_add_tlv(wide, sizeof wide, 1, 3, "abc", NET)) return 1;
    print_bytes("32-bit aligned", wide, tlv32_aligned_array_size_get(wide, NET));

    /* The mode is a separate setting, not an argument of the add, so it is switched on before the
       same element is built again and off after printing. */
    tlv32_aligned_set_legacy_mode(1);
    memset(legacy, 0, sizeof legacy);
    if (tlv32_aligned_array_add_tlv(legacy, sizeof legacy, 1, 3, "abc", NET)) return 1;
    print_bytes("32-bit aligned, legacy form", legacy, tlv32_aligned_array_size_get(legacy, NET));
    tlv32_aligned_set_legacy_mode(0);
    return 0;
}

int main(void) {
    uint8_t array16[64];
    if (demo_array16(array16, sizeof array16) || demo_array32() || demo_aligned(array16)) {
        fprintf(stderr, "tlv_demo: an operation failed\n");
        return 1;
    }
    return 0;
}
