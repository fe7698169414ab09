// Stand-in for the library's array checks and status names until they are
// part of the library; removed when they are.
#pragma once

#include <tlv/tlv.h>

extern "C" {
int32_t tlv_array_check(const void *array, uint32_t size, uint8_t net_order, uint32_t *end);
int32_t tlv32_array_check(const void *array, uint32_t size, uint8_t net_order, uint32_t *end);
int32_t tlv_aligned_array_check(const void *array, uint32_t size, uint8_t net_order, uint32_t *end);
int32_t tlv32_aligned_array_check(const void *array, uint32_t size, uint8_t net_order, uint32_t *end);
const char *tlv_status_name(int32_t status);
}
