// SPDX-License-Identifier: MIT
// Shared pieces of the benchmark program: one reusable pre-faulted arena,
// the pool the element values are copied from, tables built at run time
// and the registration helpers.
#pragma once

#include <benchmark/benchmark.h>
#include <tlv/tlv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace bench {

// A byte buffer of at least `bytes`, written once (all pages touched) when it
// grows, so that no benchmark pays for its page faults.  Every call returns
// the same block while it is large enough; the contents are the caller's.
uint8_t *arena(size_t bytes);

// A second, independent buffer (for benchmarks that need two).
uint8_t *arena2(size_t bytes);

// Value bytes: distinct values rotate so that the copies are not all from
// one cache line.  value_for(pool, i) is the first byte of element i's value,
// pool being value_pool() (fetched once, outside the measured loops).
constexpr int kPoolValues = 16;
constexpr int kMaxValue = 1500;
const uint8_t *value_pool();
inline const uint8_t *value_for(const uint8_t *pool, int i) {
    return pool + static_cast<size_t>(i % kPoolValues) * kMaxValue;
}

// Types cycle through 1..255 so that they differ from element to element.
inline uint16_t type_of(int i) { return static_cast<uint16_t>((i & 0xff) + 1); }

// A template table assembled at run time: the header directly followed by
// the entries and the terminator, in one suitably aligned block.
class RuntimeTable {
public:
    RuntimeTable(int32_t struct_size, int entries, uint32_t table_flags = 0);
    RuntimeTable(const RuntimeTable &) = delete;
    RuntimeTable &operator=(const RuntimeTable &) = delete;

    tlvu_template_table *get() { return header(); }
    tlvu_template_entry &entry(int i) { return entries()[i]; }

    // Helpers that fill entry i.
    void plain(int i, uint32_t type, int32_t size, int32_t offset, uint32_t flags);
    void fixed_array(int i, uint32_t type, int32_t elem_sz, int32_t offset, int32_t capacity,
                     uint32_t flags);
    void var_array(int i, uint32_t type, int32_t elem_sz, int32_t offset, tlvu_count_fn count,
                   uint32_t flags);

private:
    tlvu_template_table *header() { return reinterpret_cast<tlvu_template_table *>(storage_.data()); }
    tlvu_template_entry *entries() {
        return reinterpret_cast<tlvu_template_entry *>(reinterpret_cast<char *>(storage_.data()) +
                                                       sizeof(tlvu_template_table));
    }

    std::vector<std::max_align_t> storage_;
};

static_assert(sizeof(tlvu_template_table) % alignof(tlvu_template_entry) == 0,
              "entries follow the header without padding");

// Registers a benchmark under `name` with the time unit of the suite.
template <class Fn>
benchmark::internal::Benchmark *add(const std::string &name, Fn &&fn) {
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Fn>(fn))
        ->Unit(benchmark::kNanosecond);
}

// Sets the rate counters from per-iteration work.
inline void set_rates(benchmark::State &state, int64_t bytes, int64_t items) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}

// The registration functions of the five parts of the suite.
void register_array_benchmarks();
void register_codec_benchmarks();
void register_scaling_benchmarks();
void register_conversion_benchmarks();
void register_cxx_benchmarks();
void register_compiled_benchmarks();  // tlvc's codecs (bench_compiled.cpp)

// Self-checks run before any measurement: each returns an empty string or a
// description of what does not agree.
std::string check_arrays();
std::string check_codecs();
std::string check_scaling();
std::string check_conversion();
std::string check_cxx();

}  // namespace bench
