// SPDX-License-Identifier: MIT
// A template table assembled at run time, for tests whose tables are too
// large to declare: the header, the entries and the terminator in one
// block.  Entry i maps type i + 1; every entry starts as a plain 4-byte
// field at offset 0 until a helper fills it.
#pragma once

#include <tlv/template.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tlvtest {

class RuntimeTable {
public:
    RuntimeTable(int32_t struct_size, int entries)
        : storage_((sizeof(tlvu_template_table) + (entries + 1) * sizeof(tlvu_template_entry)) /
                       sizeof(std::max_align_t) +
                   1) {
        // Every byte zero: the padding of max_align_t is not.
        std::memset(static_cast<void *>(storage_.data()), 0,
                    storage_.size() * sizeof(std::max_align_t));
        get()->struct_size = struct_size;
        for (int i = 0; i < entries; ++i) plain(i, 4, 0);
        entry(entries) = tlvu_template_entry TLVU_END;
    }
    tlvu_template_table *get() { return reinterpret_cast<tlvu_template_table *>(storage_.data()); }
    tlvu_template_entry &entry(int i) {
        return reinterpret_cast<tlvu_template_entry *>(get() + 1)[i];
    }
    int entries() {
        int n = 0;
        while (entry(n).elem_sz != -1) ++n;
        return n;
    }

    // Entry i maps type i + 1.
    void plain(int i, int32_t elem_sz, int32_t offset, uint32_t flags = TLVU_EF_ENDIAN) {
        entry(i) = tlvu_template_entry TLVU_ENTRY(static_cast<uint32_t>(i + 1), elem_sz, offset,
                                                  flags, nullptr, nullptr, nullptr, nullptr, 0,
                                                  nullptr);
    }
    void fixed_array(int i, int32_t offset, int32_t capacity) {
        plain(i, 4, offset, TLVU_EF_ENDIAN | TLVU_EF_ARRAY);
        entry(i).array_size = 4 * capacity;
    }
    void var_array(int i, int32_t offset) {
        plain(i, 4, offset, TLVU_EF_ENDIAN | TLVU_EF_VAR_ARRAY);
    }
    void nested(int i, int32_t offset, RuntimeTable &sub) {
        plain(i, sub.get()->struct_size, offset, 0);
        entry(i).sub_table = sub.get();
    }

private:
    std::vector<std::max_align_t> storage_;
};

}  // namespace tlvtest
