// SPDX-License-Identifier: MIT
#include "tables.hpp"

#include <cstring>

namespace fuzztables {

namespace {

// The name travels as its bytes up to the first NUL (at most 11).
int32_t name_length(void *source) {
    return static_cast<int32_t>(strnlen(static_cast<Outer *>(source)->name, 11));
}

// Lends a pointer into the structure itself instead of a copy, so free_value stays 0 and the
// structure must outlive the use of the value. The length leaves out the NUL.
int32_t name_to_tlv(void *source, int32_t, void **value, int32_t *length, uint8_t *free_value) {
    Outer *o = static_cast<Outer *>(source);
    *value = o->name;
    *length = name_length(source);
    *free_value = 0;
    return 0;
}

// The value's length comes from the encoded data, so the scan stops at the first of length, 11
// bytes or a NUL. Twenty bytes without a NUL give n = 11: the rest is dropped and the call still
// succeeds.
int32_t name_from_tlv(void *target, const void *value, int32_t length, int32_t) {
    Outer *o = static_cast<Outer *>(target);
    const char *v = static_cast<const char *>(value);
    int32_t n = 0;
    while (n < length && n < 11 && v[n] != '\0') ++n;
    // Clearing all 12 bytes first terminates even an 11-byte name and leaves nothing of a longer
    // earlier one.
    std::memset(o->name, 0, sizeof o->name);
    std::memcpy(o->name, v, static_cast<size_t>(n));
    return 0;
}

// The checksum travels in a block of its own that the library releases.
int32_t checksum_length(void *) { return 4; }

int32_t checksum_to_tlv(void *source, int32_t, void **value, int32_t *length,
                        uint8_t *free_value) {
    void *block = tlvu_malloc(4);
    // Returns before any output is set, so the caller gets no block to release.
    if (block == nullptr) return TLV_RC_NO_MEMORY;
    std::memcpy(block, &static_cast<Outer *>(source)->checksum, 4);
    *value = block;
    *length = 4;
    *free_value = 1;
    return 0;
}

int32_t checksum_from_tlv(void *target, const void *value, int32_t length, int32_t) {
    // A value of any other length leaves the checksum as it was, and decoding goes on.
    if (length == 4) std::memcpy(&static_cast<Outer *>(target)->checksum, value, 4);
    return 0;
}

#define INNER_ENTRIES                                                                       \
    {TLVU_ENDIAN_FIELD(1, Inner, a), TLVU_FIELD(2, Inner, b, 0), TLVU_FIELD(3, Inner, blob, 0), \
     TLVU_END}

TLVU_TABLE(inner_net, 3) = {TLVU_HEADER(Inner, 0, nullptr), INNER_ENTRIES};
TLVU_TABLE(inner_host, 3) = {TLVU_HEADER(Inner, TLVU_TF_HOST_ORDER, nullptr), INNER_ENTRIES};

// Declared ahead because the outer tables name this function while its body reads those tables.
int32_t var_count(void *structure);

// Order matters here: a group's members follow their head under the same type, and the variable
// array must stay at index 13, which var_count and the seed generator use directly.
#define OUTER_ENTRIES(sub)                                                                 \
    {TLVU_ENDIAN_FIELD(kId, Outer, id),                                                     \
     TLVU_ENDIAN_FIELD(kStamp, Outer, stamp),                                               \
     TLVU_FIELD(kRaw, Outer, raw, 0),                                                       \
     TLVU_ARRAY(kFixed, Outer, fixed, TLVU_EF_ENDIAN),                                      \
     TLVU_GROUP_HEAD(kGroup, Outer, group_head, TLVU_EF_ENDIAN),                            \
     TLVU_GROUP_MEMBER(kGroup, Outer, group_word),                                          \
     TLVU_GROUP_MEMBER(kGroup, Outer, group_half),                                          \
     TLVU_NESTED(kInner, Outer, inner, TLVU_TABLE_PTR(sub)),                              \
     TLVU_NESTED_ARRAY(kInners, Outer, inners, TLVU_TABLE_PTR(sub)),                      \
     TLVU_USERDEF(kName, 0, name_to_tlv, name_from_tlv, name_length),                       \
     TLVU_USERDEF(kChecksum, TLVU_EF_ENDIAN, checksum_to_tlv, checksum_from_tlv,            \
                  checksum_length),                                                         \
     TLVU_GROUP_HEAD(kPlainGroup, Outer, plain_head, 0),                                    \
     TLVU_GROUP_MEMBER(kPlainGroup, Outer, plain_member),                                   \
     TLVU_VAR_ARRAY(kVar, Outer, var, TLVU_EF_ENDIAN, var_count),                           \
     TLVU_END}

// The structure size stops at var, so it counts no variable elements. The nested table has the
// opposite byte order, so one pass covers both.
TLVU_TABLE(outer_net, kOuterEntries) = {{kOuterFixedSize, 0, nullptr, 0}, OUTER_ENTRIES(inner_host)};
TLVU_TABLE(outer_host, kOuterEntries) = {{kOuterFixedSize, 0, nullptr, TLVU_TF_HOST_ORDER},
                              OUTER_ENTRIES(inner_net)};

// The variable array holds as many elements as the last decode placed.
bool g_host_order = false;
int32_t var_count(void *) {
    return (g_host_order ? outer_host.entries : outer_net.entries)[13].cur_idx;
}

}  // namespace

// Also selects the table whose counter var_count reads, so call this for the same order before
// encoding. The table is shared, and its counter persists between calls.
tlvu_template_table *outer_table(bool host_order) {
    g_host_order = host_order;
    return host_order ? TLVU_TABLE_PTR(outer_host) : TLVU_TABLE_PTR(outer_net);
}

}  // namespace fuzztables
