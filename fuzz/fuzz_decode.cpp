// SPDX-License-Identifier: MIT
// Decoding arbitrary bytes under the fuzz tables, with the byte limit equal
// to the input's length.  Input that the 16-bit array check accepts is also
// read through with the primitives and converted to the 32-bit layout and
// back, from copies of exactly the accepted bytes.  Every result must be a status; a success must
// re-encode to an array that decodes to the same structure.  (A decode that
// reports unknown types may have stopped at a nested array, leaving the
// rest of the structure unfilled but sized: only TLV_RC_OK is a complete
// decode.)
#include <tlv/conversion.h>
#include <tlv/template.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "checked_reads.hpp"
#include "tables.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Decoded {
    int32_t status;
    std::vector<uint8_t> bytes;
};

// Decodes into a library structure or into a caller's, as `caller` says,
// by the classic form or the re-entrant one (`counts`: its counts).
Decoded decode(const uint8_t *array, size_t size, tlvu_template_table *table, uint32_t flags,
               bool caller, int32_t *counts = nullptr) {
    Decoded d{};
    int32_t need = 0;
    const int32_t alloc = static_cast<int32_t>(size);
    const int32_t sized = tlvu_table_get_struct_size_from_tlv(&need, array, alloc, table);
    void *structure = nullptr;
    if (caller && sized == TLV_RC_OK && need > 0) {
        structure = tlvu_malloc(static_cast<uint32_t>(need));
        check(structure != nullptr);
        std::memset(structure, 0, static_cast<size_t>(need));
        flags |= TLVU_CF_CALLER_MEM;
    }
    d.status = counts != nullptr ? tlvu_table_convert_tlv_to_struct_r(&structure, array, alloc,
                                                                      table, flags, counts)
                                 : tlvu_table_convert_tlv_to_struct(&structure, array, alloc,
                                                                    table, flags);
    if (structure != nullptr) {
        check(sized == TLV_RC_OK);  // nothing is allocated for an array the size pass refuses
        const uint8_t *s = static_cast<const uint8_t *>(structure);
        d.bytes.assign(s, s + need);
        tlvu_free(structure, static_cast<uint32_t>(need));
    }
    return d;
}

// Runs one direction of the width conversion with a library-allocated
// output; returns the output's bytes and releases the buffer.
template <class Convert>
std::vector<uint8_t> converted(const std::vector<uint8_t> &in, tlvu_template_table *table,
                               Convert convert, int32_t *rc) {
    void *out = nullptr;
    uint32_t out_size = 0;
    *rc = convert(in.data(), table, &out, &out_size, 0, nullptr);
    std::vector<uint8_t> bytes;
    // After a refusal the library's buffer, if any, is still the caller's.
    if (out != nullptr) {
        bytes.assign(static_cast<uint8_t *>(out), static_cast<uint8_t *>(out) + out_size);
        tlvu_free(out, out_size);
    }
    return bytes;
}

// A checked 16-bit array through the width conversion, and what it gives
// back through the conversion the other way when that passes its check.
void convert_checked(const std::vector<uint8_t> &array, tlvu_template_table *table, uint8_t net) {
    uint32_t end = 0;
    if (fuzzchecks::check_then_read(fuzzchecks::Layout::packed16, array.data(), array.size(), net,
                                    &end) != TLV_RC_OK)
        return;
    const std::vector<uint8_t> accepted(array.begin(), array.begin() + end);
    int32_t rc;
    const std::vector<uint8_t> wide = converted(accepted, table, tlv_conv_to_thirtytwo, &rc);
    if (rc != TLV_RC_OK) return;
    uint32_t wide_end = 0;
    if (fuzzchecks::check_then_read(fuzzchecks::Layout::packed32, wide.data(), wide.size(), net,
                                    &wide_end) != TLV_RC_OK)
        return;
    const std::vector<uint8_t> wide_accepted(wide.begin(), wide.begin() + wide_end);
    converted(wide_accepted, table, tlv_conv_to_sixteen, &rc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;  // an empty array would mean "no limit"
    const uint8_t mode = data[0];
    // The array lies at the end of an allocation of exactly its length, so
    // a read past the limit leaves the allocation.
    std::vector<uint8_t> array(data + 1, data + size);
    tlvu_template_table *table = fuzztables::outer_table((mode & 1) != 0);
    convert_checked(array, table, (mode & 1) != 0 ? 0 : 1);
    const uint32_t flags = ((mode & 2) != 0 ? TLVU_CF_REPORT_UNKNOWN : 0) |
                           ((mode & 8) != 0 ? TLVU_CF_STRICT : 0);
    const bool caller = (mode & 4) != 0;
    const Decoded first = decode(array.data(), array.size(), table, flags, caller);
    // The re-entrant form stores the same bytes with the same status, but
    // for unmapped types under TLVU_CF_REPORT_UNKNOWN: the classic call
    // stops after a nested value that holds one, the re-entrant form
    // decodes the whole array and reports them at the end, so it stores what
    // a decode that does not ask for the report stores.
    std::vector<int32_t> counts(fuzztables::kOuterEntries, -1);
    const Decoded reentrant = decode(array.data(), array.size(), table, flags, caller,
                                     counts.data());
    if ((flags & TLVU_CF_REPORT_UNKNOWN) != 0 && first.status == TLV_RC_UNKNOWN_TYPE) {
        check(reentrant.status != TLV_RC_OK);
        if (reentrant.status == TLV_RC_UNKNOWN_TYPE) {
            std::vector<int32_t> unasked_counts(fuzztables::kOuterEntries, -1);
            const Decoded unasked =
                decode(array.data(), array.size(), table, flags & ~uint32_t{TLVU_CF_REPORT_UNKNOWN},
                       caller, unasked_counts.data());
            check(unasked.status == TLV_RC_OK && unasked.bytes == reentrant.bytes);
        }
    } else {
        check(reentrant.status == first.status && reentrant.bytes == first.bytes);
    }
    for (int32_t c : counts) check(c >= 0);
    // What a strict decode accepts, the lenient one stores the same way.
    if ((flags & TLVU_CF_STRICT) != 0 && first.status == TLV_RC_OK) {
        const Decoded lenient =
            decode(array.data(), array.size(), table, flags & ~uint32_t{TLVU_CF_STRICT}, caller);
        check(lenient.status == TLV_RC_OK && lenient.bytes == first.bytes);
    }
    if (first.status != TLV_RC_OK) return 0;
    if (first.bytes.empty()) return 0;

    void *buf = nullptr;
    int32_t len = 0, used = 0;
    std::vector<uint8_t> structure = first.bytes;
    check(tlvu_table_convert_struct_to_tlv(&buf, &len, table, structure.data(), 0, &used, 0) ==
          TLV_RC_OK);
    check(used == len);
    std::vector<uint8_t> again(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + used);
    tlvu_free(buf, static_cast<uint32_t>(len));

    const Decoded second = decode(again.data(), again.size(), table, 0, false);
    check(second.status == TLV_RC_OK);
    check(second.bytes == first.bytes);
    return 0;
}
