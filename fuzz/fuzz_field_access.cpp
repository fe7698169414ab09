// SPDX-License-Identifier: MIT
// Single-field access and the field iterator on arbitrary bytes, with the
// byte limit equal to the input's length.
#include <tlv/template.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checked_reads.hpp"
#include "tables.hpp"

namespace {

constexpr uint16_t kArrayTypes[] = {fuzztables::kFixed, fuzztables::kInners, fuzztables::kVar};
constexpr uint16_t kFieldTypes[] = {fuzztables::kId,    fuzztables::kStamp,    fuzztables::kRaw,
                                    fuzztables::kGroup, fuzztables::kInner,    fuzztables::kName,
                                    fuzztables::kChecksum, fuzztables::kPlainGroup};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;  // an empty array would mean "no limit"
    std::vector<uint8_t> array(data + 1, data + size);
    tlvu_template_table *table = fuzztables::outer_table((data[0] & 1) != 0);
    fuzzchecks::check_then_read(fuzzchecks::Layout::packed16, array.data(), array.size(),
                                (data[0] & 1) != 0 ? 0 : 1);
    const int32_t alloc = static_cast<int32_t>(array.size());
    // Storage laid out like the structure, large enough for any target.
    std::vector<uint8_t> target(sizeof(fuzztables::Outer) * 2);
    // The re-entrant form stores the same bytes with the same status, in
    // either mode.
    std::vector<uint8_t> again(target.size());
    const uint32_t flags = (data[0] & 2) != 0 ? TLVU_CF_STRICT : 0;
    for (uint16_t type : kFieldTypes) {
        std::fill(target.begin(), target.end(), 0);
        std::fill(again.begin(), again.end(), 0);
        const int32_t rc = tlvu_get_field(target.data(), array.data(), alloc, type, flags, table);
        if (rc != TLV_RC_OK && rc != TLV_RC_NOT_FOUND && rc != TLV_RC_TRUNCATED &&
            rc != TLV_RC_BAD_PARAM && rc != TLV_RC_ERROR && rc != TLV_RC_UNKNOWN_TYPE)
            std::abort();
        const int32_t rc_r = tlvu_get_field_r(again.data(), array.data(), alloc, type, flags, table);
        if (rc_r != rc || again != target) std::abort();
    }
    for (uint16_t type : kArrayTypes) {
        tlvu_field_itr itr;
        if (tlvu_field_itr_init(&itr, array.data(), alloc, table, flags, type) != TLV_RC_OK)
            std::abort();
        // Every step either hands out an element or ends the iteration; the
        // array's elements bound the number of steps.
        for (size_t steps = 0; steps <= array.size(); ++steps)
            if (tlvu_field_itr_get_next(target.data(), &itr) != TLV_RC_OK) break;
    }
    return 0;
}
