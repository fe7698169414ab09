/*
 * Checks that a TLV array is well formed by walking its headers, without looking into the values.
 * One template does the walk for every layout, and the C functions each pick the layout rules to
 * run it with. The result is a status code, plus the offset at which the walk ended.
 */
#include "pending_checks.hpp"

#include <tlv/detail/layouts.hpp>

namespace {

using namespace tlv::arrays;

template <class L>
int32_t check(const void *array, uint32_t size, uint8_t net_order, uint32_t *end) {
    uint32_t scratch = 0;
    // Callers may pass null for `end`. It stays 0 until the count is accepted, then holds the
    // offset of the element being checked, and on success the end of the last one.
    if (end == nullptr) end = &scratch;
    *end = 0;
    if (array == nullptr) return TLV_RC_BAD_PARAM;
    if (size < 4) return TLV_RC_TRUNCATED;
    const uint8_t *bytes = static_cast<const uint8_t *>(array);
    const bool net = net_order != 0;
    const uint32_t count = read_count(bytes, net);
    if (count >= 0x80000000u) return TLV_RC_ERROR;
    uint64_t offset = 4;
    for (uint32_t i = 0; i < count; ++i) {
        *end = static_cast<uint32_t>(offset);
        // `offset` never exceeds `size` here, so the subtraction cannot wrap.
        if (size - offset < L::header) return TLV_RC_TRUNCATED;
        const uint32_t length = Rules<L>::length_at(bytes + offset, net);
        if (length > L::max_length) return TLV_RC_ERROR;
        const uint64_t next = offset + Rules<L>::exact_size(length);
        // Tested before the size limit, so an element that breaks both reports TRUNCATED.
        if (next > size) return TLV_RC_TRUNCATED;
        if (next > 0x7FFFFFFFu) return TLV_RC_ERROR;
        offset = next;
    }
    *end = static_cast<uint32_t>(offset);
    return TLV_RC_OK;
}

}  // namespace

extern "C" {
int32_t tlv_array_check(const void *a, uint32_t s, uint8_t n, uint32_t *e) { return check<Packed16>(a, s, n, e); }
int32_t tlv32_array_check(const void *a, uint32_t s, uint8_t n, uint32_t *e) { return check<Packed32>(a, s, n, e); }
int32_t tlv_aligned_array_check(const void *a, uint32_t s, uint8_t n, uint32_t *e) {
    return check<Aligned16>(a, s, n, e);
}
int32_t tlv32_aligned_array_check(const void *a, uint32_t s, uint8_t n, uint32_t *e) {
    // The legacy rules need both the library's mode switch and network order.
    return tlv32_aligned_legacy_mode != 0 && n != 0 ? check<Aligned32Legacy>(a, s, n, e)
                                                    : check<Aligned32>(a, s, n, e);
}
const char *tlv_status_name(int32_t status) {
    switch (status) {
    case TLV_RC_OK: return "TLV_RC_OK";
    case TLV_RC_NO_MEMORY: return "TLV_RC_NO_MEMORY";
    case TLV_RC_ERROR: return "TLV_RC_ERROR";
    case TLV_RC_NOT_FOUND: return "TLV_RC_NOT_FOUND";
    case TLV_RC_TRUNCATED: return "TLV_RC_TRUNCATED";
    case TLV_RC_BAD_PARAM: return "TLV_RC_BAD_PARAM";
    case TLV_RC_ARRAY_FULL: return "TLV_RC_ARRAY_FULL";
    case TLV_RC_UNKNOWN_TYPE: return "TLV_RC_UNKNOWN_TYPE";
    }
    return "unknown";
}
}
