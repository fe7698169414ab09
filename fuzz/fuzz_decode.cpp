// Decoding arbitrary bytes under the fuzz tables, with the byte limit equal
// to the input's length.  Every result must be a status; a success must
// re-encode to an array that decodes to the same structure.  (A decode that
// reports unknown types may have stopped at a nested array, leaving the
// rest of the structure unfilled but sized: only TLV_RC_OK is a complete
// decode.)
#include <tlv/template.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tables.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Decoded {
    int32_t status;
    std::vector<uint8_t> bytes;
};

// Decodes into a library structure or into a caller's, as `caller` says.
Decoded decode(const uint8_t *array, size_t size, tlvu_template_table *table, uint32_t flags,
               bool caller) {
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
    d.status = tlvu_table_convert_tlv_to_struct(&structure, array, alloc, table, flags);
    if (structure != nullptr) {
        check(sized == TLV_RC_OK);  // nothing is allocated for an array the size pass refuses
        const uint8_t *s = static_cast<const uint8_t *>(structure);
        d.bytes.assign(s, s + need);
        tlvu_free(structure, static_cast<uint32_t>(need));
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;  // an empty array would mean "no limit"
    const uint8_t mode = data[0];
    // The array lies at the end of an allocation of exactly its length, so
    // a read past the limit leaves the allocation.
    std::vector<uint8_t> array(data + 1, data + size);
    tlvu_template_table *table = fuzztables::outer_table((mode & 1) != 0);
    const uint32_t flags = (mode & 2) != 0 ? TLVU_CF_REPORT_UNKNOWN : 0;
    const Decoded first = decode(array.data(), array.size(), table, flags, (mode & 4) != 0);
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
