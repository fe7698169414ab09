// SPDX-License-Identifier: MIT
// Tables made from the input: whatever the table check accepts must keep
// the engine inside the memory it is given.  The first bytes describe two
// tables, each entry's words picked from small ranges so that rules clash
// often; an entry's sub-table may be either table, so tables name
// themselves and each other.  The rest of the input is a 16-bit TLV array.
// When the first table passes the check, the array is decoded under it
// (limit: its length) into a structure of exactly the size the library
// reports, allocated by the library and by the caller; a structure of
// exactly struct_size bytes is encoded (variable arrays counted as empty)
// and the result decoded again.  The sanitizers report any access outside
// those blocks.
#include <tlv/template.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxEntries = 7;

struct FuzzTable {
    tlvu_template_table header;
    tlvu_template_entry entries[kMaxEntries + 1];
};

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t range(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(next() % static_cast<uint32_t>(high - low + 1));
    }
    const uint8_t *rest() const { return data_ + at_; }
    size_t rest_size() const { return size_ - at_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

int32_t no_elements(void *) { return 0; }

void build(Reader &in, FuzzTable *tables, int t) {
    FuzzTable &table = tables[t];
    std::memset(&table, 0, sizeof table);
    // One byte a word: 0xFF a negative struct_size, a byte below 25 a
    // declared group_len.
    const uint8_t size = in.next();
    table.header.struct_size = size == 0xFF ? -1 : size % 49;
    table.header.table_flags = in.next() & TLVU_TF_HOST_ORDER;
    const int n = in.range(0, kMaxEntries);
    for (int i = 0; i < n; ++i) {
        tlvu_template_entry &e = table.entries[i];
        e.type = static_cast<uint32_t>(in.range(1, 6));
        e.elem_sz = in.range(-2, 17);
        e.offset = in.range(-4, 44);
        e.flags = in.next() & 0x3F;
        e.array_size = in.range(-4, 68);
        const int sub = in.range(0, 3);
        e.sub_table = sub == 1 ? &tables[0].header : sub == 2 ? &tables[1].header : nullptr;
        const uint8_t group_len = in.next();
        e.group_len = group_len < 25 ? group_len : -1;
        e.count_fn = (e.flags & TLVU_EF_VAR_ARRAY) != 0 ? no_elements : nullptr;
    }
    table.entries[n] = TLVU_END;
}

void check(bool condition) {
    if (!condition) std::abort();
}

// Decodes under `table` into a structure of exactly the reported size.
void decode(const uint8_t *array, size_t size, tlvu_template_table *table, bool caller) {
    const int32_t alloc = static_cast<int32_t>(size);
    int32_t need = 0;
    if (tlvu_table_get_struct_size_from_tlv(&need, array, static_cast<uint32_t>(size), table) !=
        TLV_RC_OK)
        return;
    void *structure = nullptr;
    uint32_t flags = 0;
    if (caller && need > 0) {
        structure = tlvu_malloc(static_cast<uint32_t>(need));
        check(structure != nullptr);
        flags = TLVU_CF_CALLER_MEM;
    }
    tlvu_table_convert_tlv_to_struct(&structure, array, alloc, table, flags);
    if (structure != nullptr) tlvu_free(structure, static_cast<uint32_t>(need));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in(data, size);
    FuzzTable tables[2];
    build(in, tables, 0);
    build(in, tables, 1);
    tlvu_template_table *table = &tables[0].header;
    int32_t bad = 0;
    if (tlvu_table_check(table, &bad) != TLV_RC_OK) {
        check(bad >= -1 && bad < kMaxEntries);
        return 0;
    }

    // A copy of exactly the array's bytes.
    const std::vector<uint8_t> array(in.rest(), in.rest() + in.rest_size());
    if (array.size() >= 4) {
        decode(array.data(), array.size(), table, false);
        decode(array.data(), array.size(), table, true);
    }

    // Encoding reads exactly struct_size bytes of the structure.
    const int32_t struct_size = table->struct_size;
    std::vector<uint8_t> structure(data, data + (size < static_cast<size_t>(struct_size)
                                                     ? size
                                                     : static_cast<size_t>(struct_size)));
    structure.resize(static_cast<size_t>(struct_size));
    void *source = struct_size > 0 ? structure.data() : static_cast<void *>(&bad);
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    if (tlvu_table_convert_struct_to_tlv(&buf, &len, table, source, 0, &used, 0) == TLV_RC_OK) {
        const std::vector<uint8_t> encoded(static_cast<uint8_t *>(buf),
                                           static_cast<uint8_t *>(buf) + used);
        tlvu_free(buf, static_cast<uint32_t>(len));
        decode(encoded.data(), encoded.size(), table, false);
    }
    return 0;
}
