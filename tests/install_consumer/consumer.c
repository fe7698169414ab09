/* SPDX-License-Identifier: MIT */
/* Builds a one-element array with the installed library and checks it; the
 * library that runs must be the one of the headers it was built with. */
#include <tlv/tlv.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    static const uint8_t want[] = {0, 0, 0, 1, 0, 5, 0, 2, 0xAA, 0xBB};
    uint8_t array[16] = {0};
    if (tlv_array_add_tlv(array, sizeof array, 5, 2, "\xAA\xBB", 1) != TLV_RC_OK) return 1;
    if (tlv_array_size_get(array, 1) != 10 || memcmp(array, want, sizeof want) != 0) return 2;
    if (strcmp(tlv_version(), TLV_VERSION_STRING) != 0) return 3;
    printf("installed libtlv %s works\n", tlv_version());
    return 0;
}
