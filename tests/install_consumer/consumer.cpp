// SPDX-License-Identifier: MIT
// A C++ program that encodes a structure under a template table with the
// installed library, decodes it back and walks it with the installed
// header-only C++ layer.  It replaces the allocation hook, which the
// library must call whether the program links libtlv.so or libtlv.a.
#include <tlv/tlv.h>
#include <tlv/tlv.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int allocations = 0;

extern "C" void *tlvu_malloc(uint32_t size) {
    ++allocations;
    return std::malloc(size);
}

namespace {

struct Reading {
    uint32_t id;
    uint16_t samples[3];
};

TLVU_TABLE(reading_table, 2) = {
    TLVU_HEADER(Reading, 0, nullptr), {
        TLVU_ENDIAN_FIELD(1, Reading, id),
        TLVU_ARRAY(2, Reading, samples, TLVU_EF_ENDIAN),
        TLVU_END}};

}  // namespace

int main() {
    Reading sent = {0x01020304, {7, 8, 9}};
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    if (tlvu_table_convert_struct_to_tlv(&buf, &len, TLVU_TABLE_PTR(reading_table), &sent, 0,
                                         &used, 0) != TLV_RC_OK)
        return 1;
    Reading back = {};
    void *target = &back;
    const int32_t rc = tlvu_table_convert_tlv_to_struct(&target, buf, used,
                                                        TLVU_TABLE_PTR(reading_table),
                                                        TLVU_CF_CALLER_MEM);
    auto view = tlv::view<tlv::packed16>::check(buf, static_cast<size_t>(used), tlv::order::network);
    const bool walked = view.ok() && view->size() == 4 && view->find(2).ok();
    tlvu_free(buf, static_cast<uint32_t>(len));
    if (rc != TLV_RC_OK || back.id != sent.id || back.samples[2] != 9) return 2;
    if (!walked) return 3;
    if (allocations == 0) return 4;
    if (std::strcmp(tlv::version(), TLV_VERSION_STRING) != 0) return 5;
    std::printf("installed libtlv %s works from C++\n", tlv::version());
    return 0;
}
