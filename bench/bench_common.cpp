// SPDX-License-Identifier: MIT
// The arena, the value pool and run-time tables.
#include "bench_common.hpp"

#include <cstdlib>

namespace bench {

namespace {

// Supplies memory and test data to the benchmarks. Two static buffers back arena() and arena2();
// they grow but never shrink, and growing frees the old block, so earlier pointers and contents
// are lost. The value pool is generated once, on first use, from a fixed seed, so runs copy the
// same bytes. A RuntimeTable starts with neutral entries and a terminator; its array helpers go
// through plain() first and then add their own field.
struct Buffer {
    uint8_t *data = nullptr;
    size_t size = 0;

    uint8_t *reserve(size_t bytes) {
        if (bytes <= size) return data;
        std::free(data);
        data = static_cast<uint8_t *>(std::malloc(bytes));
        if (data == nullptr) throw std::bad_alloc();
        // Not zero: malloc followed by a zero fill may become calloc, which
        // leaves fresh pages untouched.
        std::memset(data, 0xa5, bytes);
        size = bytes;
        return data;
    }
};

Buffer first, second;

}  // namespace

uint8_t *arena(size_t bytes) { return first.reserve(bytes); }
uint8_t *arena2(size_t bytes) { return second.reserve(bytes); }

const uint8_t *value_pool() {
    static const std::vector<uint8_t> pool = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kPoolValues) * kMaxValue + 8);
        uint32_t x = 0x12345678u;
        for (auto &b : p) {
            x = x * 1664525u + 1013904223u;
            // Takes the top 8 bits of the 32-bit state.
            b = static_cast<uint8_t>(x >> 24);
        }
        return p;
    }();
    return pool.data();
}

// Reserves one entry more than asked for, for the terminator, and rounds the byte count up to
// whole max_align_t units.
RuntimeTable::RuntimeTable(int32_t struct_size, int n_entries, uint32_t table_flags)
    : storage_((sizeof(tlvu_template_table) +
                (static_cast<size_t>(n_entries) + 1) * sizeof(tlvu_template_entry) +
                sizeof(std::max_align_t) - 1) /
               sizeof(std::max_align_t)) {
    tlvu_template_table *h = new (storage_.data()) tlvu_template_table{};
    h->struct_size = struct_size;
    h->init_fn = nullptr;
    h->table_flags = table_flags;
    tlvu_template_entry *e = entries();
    // The bound is inclusive so that the terminator slot is constructed too.
    for (int i = 0; i <= n_entries; ++i) {
        new (&e[i]) tlvu_template_entry{};
        e[i].group_len = -1;
    }
    e[n_entries].elem_sz = -1;  // the terminator
}

void RuntimeTable::plain(int i, uint32_t type, int32_t size, int32_t offset, uint32_t flags) {
    tlvu_template_entry &e = entry(i);
    e.type = type;
    e.elem_sz = size;
    e.offset = offset;
    e.flags = flags;
}

void RuntimeTable::fixed_array(int i, uint32_t type, int32_t elem_sz, int32_t offset,
                               int32_t capacity, uint32_t flags) {
    plain(i, type, elem_sz, offset, flags | TLVU_EF_ARRAY);
    // Stored in bytes: a capacity of 10 elements of 4 bytes gives 40.
    entry(i).array_size = capacity * elem_sz;
}

void RuntimeTable::var_array(int i, uint32_t type, int32_t elem_sz, int32_t offset,
                             tlvu_count_fn count, uint32_t flags) {
    plain(i, type, elem_sz, offset, flags | TLVU_EF_VAR_ARRAY);
    entry(i).count_fn = count;
}

}  // namespace bench
