// SPDX-License-Identifier: MIT
// The application callbacks that schemas/differential.tlv names.  Each one
// depends on the bytes it is given only, so the compiled codecs and the
// engine see the same results; some inputs make them fail, lie about a
// length or hand back memory to release, to reach those paths.
#include <cstring>

#include "differential.tlv.h"

extern "C" {

int32_t blob_to_tlv(void *source, int32_t, void **value_ptr, int32_t *value_len,
                    uint8_t *free_value) {
    uint8_t *blob = static_cast<record *>(source)->blob;
    if (blob[0] == 0xee) return 5;
    if (blob[0] == 0xef) {
        *value_len = 3;  // a length without a value: refused
        return TLV_RC_OK;
    }
    *value_len = 8;
    if ((blob[1] & 1) != 0) {
        void *copy = tlvu_malloc(8);
        if (copy == nullptr) return TLV_RC_NO_MEMORY;
        std::memcpy(copy, blob, 8);
        *value_ptr = copy;
        *free_value = 1;
    } else {
        *value_ptr = blob;
    }
    return TLV_RC_OK;
}

int32_t blob_from_tlv(void *target, const void *value, int32_t length, int32_t) {
    std::memcpy(static_cast<record *>(target)->blob, value, length < 8 ? length : 8);
    return length == 3 ? 7 : TLV_RC_OK;
}

int32_t blob_length(void *source) {
    const uint8_t *blob = static_cast<record *>(source)->blob;
    if (blob[0] == 0xed) return 4;  // less than blob_to_tlv delivers
    return blob[0] == 0xef ? 3 : 8;
}

int32_t pair_to_tlv(void *source, int32_t endian, void **value_ptr, int32_t *value_len,
                    uint8_t *) {
    *value_ptr = source;
    *value_len = endian != 0 ? 2 : 1;
    return TLV_RC_OK;
}

int32_t pair_from_tlv(void *target, const void *value, int32_t length, int32_t) {
    std::memcpy(target, value, length < 2 ? length : 2);
    return length != 2 ? 9 : TLV_RC_OK;
}

int32_t pair_length(void *) { return 2; }

void wrapper_init(void *structure, int32_t size) {
    static_cast<wrapper *>(structure)->tag = static_cast<uint8_t>(0x70 + size % 16);
}

}  // extern "C"
