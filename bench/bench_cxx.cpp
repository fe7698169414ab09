// SPDX-License-Identifier: MIT
// The header-only C++ layer (tlv/tlv.hpp) against what it must match:
// building with tlv::builder and walking a checked tlv::view against the
// hand-written loops, for every layout, count and value size of the array
// benchmarks (the 32-bit aligned layout too, with a hand loop of its own);
// and the typed codec calls against the C calls they wrap, on the codec
// benchmark's report.
#include <tlv/tlv.hpp>

#include <algorithm>

#include "bench_common.hpp"
#include "codec_tlv.h"
#include "hand_loops.hpp"

namespace bench {

namespace {

// ---- arrays ---------------------------------------------------------------------

template <class L, bool Net>
size_t build_cxx(uint8_t *a, size_t capacity, int n, int v) {
    const uint8_t *pool = value_pool();
    tlv::builder<L> b(a, capacity, Net ? tlv::order::network : tlv::order::host);
    for (int i = 0; i < n; ++i)
        if (b.add(type_of(i), value_for(pool, i), static_cast<size_t>(v)) != tlv::status::ok)
            return 0;
    return b.size();
}

// The same sum as the hand loop's walk: type, length and value offset.
template <class L>
uint64_t walk_cxx(const tlv::view<L> &view) {
    const uint8_t *a = view.data();
    uint64_t sum = 0;
    for (tlv::element e : view)
        sum += e.type() + e.value().size() + static_cast<uint64_t>(e.value().data() - a);
    return sum;
}

struct ArrayCase {
    const char *name;
    size_t (*build)(uint8_t *, size_t, int, int);
    // Walks the array of `bytes` bytes at `a`: the view is checked once,
    // outside the measured loop, as a receiver checks once and reads on.
    void (*walk)(benchmark::State &, const uint8_t *a, size_t bytes);
    size_t header;
    size_t align;
    bool hand;
};

template <class L, bool Net>
void walk_cxx_case(benchmark::State &state, const uint8_t *a, size_t bytes) {
    auto v = tlv::view<L>::check(a, bytes, Net ? tlv::order::network : tlv::order::host);
    if (!v) {
        state.SkipWithError("the array does not pass its check");
        return;
    }
    for (auto _ : state) {
        uint64_t sum = walk_cxx(*v);
        benchmark::DoNotOptimize(sum);
    }
}

template <bool Net, int Header, size_t Align>
void walk_hand_case(benchmark::State &state, const uint8_t *a, size_t /*bytes*/) {
    for (auto _ : state) {
        uint64_t sum = walk_hand<Net, Header, Align>(a);
        benchmark::DoNotOptimize(sum);
    }
}

// The C++ rows; their hand loops are the array benchmarks' rows of the same
// layout (hand16.net, ...), except the 32-bit aligned one, which is here.
const ArrayCase kArrayCases[] = {
    {"cxx16.net", build_cxx<tlv::packed16, true>, walk_cxx_case<tlv::packed16, true>, 4, 1, false},
    {"cxx32.net", build_cxx<tlv::packed32, true>, walk_cxx_case<tlv::packed32, true>, 8, 1, false},
    {"cxxa16.net", build_cxx<tlv::aligned16, true>, walk_cxx_case<tlv::aligned16, true>, 4, 4, false},
    {"cxxa16.host", build_cxx<tlv::aligned16, false>, walk_cxx_case<tlv::aligned16, false>, 4, 4,
     false},
    {"cxxa32.net", build_cxx<tlv::aligned32, true>, walk_cxx_case<tlv::aligned32, true>, 8, 4, false},
    {"handa32.net", build_hand<true, 8, 4>, walk_hand_case<true, 8, 4>, 8, 4, true},
};

size_t array_bytes(const ArrayCase &c, int n, int v) {
    const size_t value = (static_cast<size_t>(v) + c.align - 1) & ~(c.align - 1);
    return 4 + static_cast<size_t>(n) * (c.header + value);
}

void run_build(benchmark::State &state, const ArrayCase &c, int n, int v) {
    time_build(state, c.build, array_bytes(c, n, v), n, v);
}

void run_walk(benchmark::State &state, const ArrayCase &c, int n, int v) {
    const size_t bytes = array_bytes(c, n, v);
    uint8_t *a = arena(bytes);
    if (c.build(a, bytes, n, v) != bytes) {
        state.SkipWithError("the array has the wrong size");
        return;
    }
    c.walk(state, a, bytes);
    set_rates(state, static_cast<int64_t>(bytes), n);
}

// ---- codec ---------------------------------------------------------------------

constexpr int32_t kBufferBytes = 4096;

// The report as C++ sees it: bytes of the structure's size (its variable
// part follows it in memory).
struct report_image {
    uint32_t words[BENCH_REPORT_STRUCT_SIZE / 4];
};
static_assert(sizeof(report_image) == BENCH_REPORT_STRUCT_SIZE, "the image has the report's size");

struct Report {
    Report() : r(bench_report_new()) {}
    ~Report() { bench_report_free(r); }
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;
    const report_image &image() const { return *reinterpret_cast<const report_image *>(r); }
    bench_report *r;
};

tlv::table<report_image> report_codec() { return tlv::table<report_image>(bench_report_table()); }

// The typed calls decode strictly through the re-entrant decode; the C rows
// that show what they wrap make the same call.
constexpr uint32_t kTypedFlags = TLVU_CF_STRICT;

// The samples that a decode stored, from its counts.
constexpr size_t kReportEntries = BENCH_REPORT_ENTRIES;
int32_t samples_in(const tlv::field_counts &counts) {
    return counts.count_at(BENCH_REPORT_SAMPLES_ENTRY);
}
int32_t samples_in(const int32_t (&counts)[kReportEntries]) {
    return counts[BENCH_REPORT_SAMPLES_ENTRY];
}

std::vector<uint8_t> encoded_report(int32_t *used) {
    Report source;
    bench_report_fill(source.r);
    std::vector<uint8_t> in(kBufferBytes);
    auto n = report_codec().encode(source.image(), in.data(), in.size());
    *used = n ? static_cast<int32_t>(*n) : 0;
    return in;
}

void finish(benchmark::State &state, int64_t wire_bytes) {
    set_rates(state, wire_bytes, 1);
    state.counters["wire_bytes"] = static_cast<double>(wire_bytes);
}

void encode_cxx_caller(benchmark::State &state) {
    Report source;
    bench_report_fill(source.r);
    std::vector<uint8_t> out(kBufferBytes);
    const tlv::table<report_image> codec = report_codec();
    size_t used = 0;
    for (auto _ : state) {
        auto n = codec.encode(source.image(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
        used = n ? *n : 0;
    }
    if (used == 0) state.SkipWithError("the encoding failed");
    finish(state, static_cast<int64_t>(used));
}

void encode_cxx_library(benchmark::State &state) {
    Report source;
    bench_report_fill(source.r);
    const tlv::table<report_image> codec = report_codec();
    size_t used = 0;
    for (auto _ : state) {
        auto out = codec.encode(source.image());
        benchmark::DoNotOptimize(out->data());
        used = out ? out->size() : 0;
    }
    if (used == 0) state.SkipWithError("the encoding failed");
    finish(state, static_cast<int64_t>(used));
}

void decode_cxx_caller(benchmark::State &state) {
    int32_t used = 0;
    const std::vector<uint8_t> in = encoded_report(&used);
    Report target;
    const tlv::table<report_image> codec = report_codec();
    int32_t samples = 0;
    for (auto _ : state) {
        auto counts = codec.decode_into(in.data(), static_cast<size_t>(used), target.r,
                                        static_cast<size_t>(bench_report_size()));
        benchmark::DoNotOptimize(counts);
        benchmark::ClobberMemory();
        samples = counts ? samples_in(*counts) : 0;
    }
    if (!bench_report_check(target.r, samples))
        state.SkipWithError("the decoded report differs");
    finish(state, used);
}

// What the typed call wraps: the size the array needs, checked against the
// caller's memory, then the decode.
void decode_c_caller_sized(benchmark::State &state) {
    int32_t used = 0;
    const std::vector<uint8_t> in = encoded_report(&used);
    Report target;
    tlvu_template_table *table = bench_report_table();
    int32_t counts[kReportEntries] = {};
    for (auto _ : state) {
        int32_t need = 0;
        int32_t rc = tlvu_table_get_struct_size_from_tlv(&need, in.data(),
                                                         static_cast<uint32_t>(used), table);
        if (rc == TLV_RC_OK && need <= bench_report_size()) {
            void *p = target.r;
            rc = tlvu_table_convert_tlv_to_struct_r(&p, in.data(), used, table,
                                                    TLVU_CF_CALLER_MEM | kTypedFlags, counts);
        }
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    if (!bench_report_check(target.r, samples_in(counts)))
        state.SkipWithError("the decoded report differs");
    finish(state, used);
}

void decode_cxx_library(benchmark::State &state) {
    int32_t used = 0;
    const std::vector<uint8_t> in = encoded_report(&used);
    const tlv::table<report_image> codec = report_codec();
    for (auto _ : state) {
        auto back = codec.decode(in.data(), static_cast<size_t>(used));
        benchmark::DoNotOptimize(back->get());
    }
    auto back = codec.decode(in.data(), static_cast<size_t>(used));
    if (!back || !bench_report_check(reinterpret_cast<const bench_report *>(back->get()),
                                     samples_in(back->counts())))
        state.SkipWithError("the decoded report differs");
    finish(state, used);
}

// What the typed call wraps: the size (to release the structure with),
// the decode into library memory, the release.
void decode_c_library_sized(benchmark::State &state) {
    int32_t used = 0;
    const std::vector<uint8_t> in = encoded_report(&used);
    tlvu_template_table *table = bench_report_table();
    int32_t counts[kReportEntries] = {};
    for (auto _ : state) {
        int32_t need = 0;
        void *p = nullptr;
        int32_t rc = tlvu_table_get_struct_size_from_tlv(&need, in.data(),
                                                         static_cast<uint32_t>(used), table);
        if (rc == TLV_RC_OK)
            rc = tlvu_table_convert_tlv_to_struct_r(&p, in.data(), used, table, kTypedFlags, counts);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(p);
        tlvu_free(p, static_cast<uint32_t>(need));
    }
    finish(state, used);
}


}  // namespace

void register_cxx_benchmarks() {
    register_build_and_walk(
        kArrayCases, array_bytes,
        [](benchmark::State &s, const ArrayCase &c, int n, int v) { run_build(s, c, n, v); },
        [](benchmark::State &s, const ArrayCase &c, int n, int v) { run_walk(s, c, n, v); });
    add("codec/encode/cxx.caller", encode_cxx_caller);
    add("codec/encode/cxx.library", encode_cxx_library);
    add("codec/decode/cxx.caller", decode_cxx_caller);
    add("codec/decode/tlv.caller.sized", decode_c_caller_sized);
    add("codec/decode/cxx.library", decode_cxx_library);
    add("codec/decode/tlv.library.sized", decode_c_library_sized);
}

// Each builder writes its hand loop's bytes (padding is zero in both, the
// arena being zeroed first), and each view walks to the hand loop's sum.
std::string check_cxx() {
    const ArrayCase hand[] = {
        {"hand16.net", build_hand<true, 4, 1>, nullptr, 4, 1, true},
        {"hand32.net", build_hand<true, 8, 1>, nullptr, 8, 1, true},
        {"handa16.net", build_hand<true, 4, 4>, nullptr, 4, 4, true},
        {"handa16.host", build_hand<false, 4, 4>, nullptr, 4, 4, true},
        {"handa32.net", build_hand<true, 8, 4>, nullptr, 8, 4, true},
    };
    uint64_t (*const walks[])(const uint8_t *, size_t) = {
        [](const uint8_t *a, size_t n) {
            auto v = tlv::view<tlv::packed16>::check(a, n, tlv::order::network);
            return v ? walk_cxx(*v) : 0;
        },
        [](const uint8_t *a, size_t n) {
            auto v = tlv::view<tlv::packed32>::check(a, n, tlv::order::network);
            return v ? walk_cxx(*v) : 0;
        },
        [](const uint8_t *a, size_t n) {
            auto v = tlv::view<tlv::aligned16>::check(a, n, tlv::order::network);
            return v ? walk_cxx(*v) : 0;
        },
        [](const uint8_t *a, size_t n) {
            auto v = tlv::view<tlv::aligned16>::check(a, n, tlv::order::host);
            return v ? walk_cxx(*v) : 0;
        },
        [](const uint8_t *a, size_t n) {
            auto v = tlv::view<tlv::aligned32>::check(a, n, tlv::order::network);
            return v ? walk_cxx(*v) : 0;
        },
    };
    uint64_t (*const hand_walks[])(const uint8_t *) = {
        walk_hand<true, 4, 1>, walk_hand<true, 8, 1>, walk_hand<true, 4, 4>,
        walk_hand<false, 4, 4>, walk_hand<true, 8, 4>};
    for (size_t k = 0; k < 5; ++k) {
        const ArrayCase &lib = kArrayCases[k];
        for (int v : kArrayValueSizes) {
            const int n = 1024;
            const size_t bytes = array_bytes(lib, n, v);
            uint8_t *a = arena(bytes), *b = arena2(bytes);
            std::memset(a, 0, bytes);
            std::memset(b, 0, bytes);
            if (lib.build(a, bytes, n, v) != bytes || hand[k].build(b, bytes, n, v) != bytes ||
                std::memcmp(a, b, bytes) != 0)
                return std::string(lib.name) + " does not build the bytes of " + hand[k].name;
            if (walks[k](a, bytes) != hand_walks[k](b) || hand_walks[k](b) == 0)
                return std::string(lib.name) + " does not walk as " + hand[k].name;
        }
    }
    int32_t used = 0;
    const std::vector<uint8_t> in = encoded_report(&used);
    Report back;
    if (used == 0) return "the typed codec calls do not round-trip the report";
    auto counts = report_codec().decode_into(in.data(), static_cast<size_t>(used), back.r,
                                             static_cast<size_t>(bench_report_size()));
    if (!counts || counts->size() != kReportEntries || !bench_report_check(back.r, samples_in(*counts)))
        return "the typed codec calls do not round-trip the report";
    return {};
}

}  // namespace bench
