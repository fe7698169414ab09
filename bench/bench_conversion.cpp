// SPDX-License-Identifier: MIT
// Width conversion of a 64 KiB 16-bit array to the 32-bit layout and back,
// into caller buffers, against a hand-written converter that rewrites the
// headers and copies the values with no table (the limit), and memcpy of
// the bytes each direction writes.  Values of 4 bytes (8191 elements) and of 60 bytes (1023
// elements); a table with no entries (every TLV copied without a match) and
// one with 64 entries that map the array's types (a lookup per TLV).
#include <arpa/inet.h>

#include <memory>

#include "bench_common.hpp"

namespace bench {

namespace {

// Builds one 16-bit array, widens it and narrows it back, and times the library, a hand converter
// and plain memcpy on the same bytes. prepare() returns an Arrays that owns the table and all four
// buffers, and the run functions and the self-check each work on one of their own. Data flows from
// in16 to out32 to back16, so narrowing with a converter needs out32 filled first; each run
// function does that with an untimed to32() call. Rates are computed from the block sizes, not
// from what a run reports, so the three implementations are counted alike.
const int kValueSizes[] = {4, 60};
const int kEntries[] = {0, 64};
constexpr size_t kArrayBytes = 64 * 1024;

// A buffer inside Arrays::storage.
struct Block {
    uint8_t *data = nullptr;
    size_t size = 0;
    // Sizes are compared first, so memcmp never reads past the end of the shorter block.
    bool operator==(const Block &o) const {
        return size == o.size && std::memcmp(data, o.data, size) == 0;
    }
    bool operator!=(const Block &o) const { return !(*this == o); }
};

// The four buffers start 1 KiB apart modulo the 4 KiB page, so that no copy
// has its destination just behind its source in the page (4K aliasing makes
// such copies many times slower, whether memcpy or the library does them).
struct Arrays {
    std::unique_ptr<RuntimeTable> table;
    std::vector<uint8_t> storage;
    // These point into storage. Moving an Arrays hands over the vector's buffer, so they survive
    // the return from prepare(); resizing storage after place() would leave them dangling.
    Block in16, out32, back16, copy32;
    int n = 0;

    void place(size_t s16, size_t s32) {
        constexpr size_t page = 4096;
        // The six spare pages cover the worst case: up to 4095 bytes to reach the first page
        // boundary, 0 + 1 + 2 + 3 KiB of offsets, and up to 4095 bytes of rounding after each of
        // the first three blocks, 22524 of 24576 bytes.
        storage.assign(2 * (s16 + s32) + 6 * page, 0);
        uintptr_t at = (reinterpret_cast<uintptr_t>(storage.data()) + page - 1) & ~uintptr_t{page - 1};
        size_t k = 0;
        for (Block *b : {&in16, &out32, &back16, &copy32}) {
            b->data = reinterpret_cast<uint8_t *>(at + k * 1024);
            b->size = b == &in16 || b == &back16 ? s16 : s32;
            // Round up to a page boundary past this block, so the next offset counts from a page
            // start and the blocks cannot overlap. With s16 = 65532, in16 ends 4 bytes before a
            // boundary and out32 starts 1024 bytes after it.
            at = (at + k * 1024 + b->size + page - 1) & ~uintptr_t{page - 1};
            ++k;
        }
    }
};

Arrays prepare(int v, int e) {
    Arrays a;
    // Entry k takes type k + 1 and the v bytes at offset v * k, so 64 entries of 60 bytes describe
    // 3840 bytes. With no entries the size passed is still one value, not zero.
    a.table = std::make_unique<RuntimeTable>(v * (e > 0 ? e : 1), e);
    for (int k = 0; k < e; ++k) a.table->plain(k, static_cast<uint32_t>(k + 1), v, v * k, 0);
    // The division rounds down to whole elements: 65532 / 8 gives 8191 and 65532 / 64 gives 1023.
    a.n = static_cast<int>((kArrayBytes - 4) / (4 + static_cast<size_t>(v)));
    // Exact sizes, a 4-byte count plus a header and value per element: for 4-byte values 65532
    // bytes in the 16-bit layout and 98296 in the 32-bit one.
    a.place(4 + static_cast<size_t>(a.n) * (4 + static_cast<size_t>(v)),
            4 + static_cast<size_t>(a.n) * (8 + static_cast<size_t>(v)));
    std::memset(a.in16.data, 0, 4);
    const uint8_t *pool = value_pool();
    void *cursor = nullptr;
    int32_t used = 0;
    // Types cycle through 1..64 (element 63 has type 64, element 64 type 1 again), so with 64
    // entries each TLV finds one. cursor and used live outside the loop to carry the position
    // between appends.
    for (int i = 0; i < a.n; ++i)
        tlv_array_append_tlv(a.in16.data, &cursor, &used, static_cast<int32_t>(a.in16.size),
                             static_cast<uint16_t>(i % 64 + 1), static_cast<uint16_t>(v),
                             value_for(pool, i), 1);
    return a;
}

// The pointer and size go in by address, so each call passes fresh locals and the blocks stay as
// place() set them.
int32_t to32(Arrays &a) {
    void *out = a.out32.data;
    uint32_t size = static_cast<uint32_t>(a.out32.size);
    return tlv_conv_to_thirtytwo(a.in16.data, a.table->get(), &out, &size, TLVU_CF_CALLER_MEM,
                                 nullptr);
}

// Reads out32, so to32() or hand_to32() must have filled it.
int32_t to16(Arrays &a) {
    void *out = a.back16.data;
    uint32_t size = static_cast<uint32_t>(a.back16.size);
    return tlv_conv_to_sixteen(a.out32.data, a.table->get(), &out, &size, TLVU_CF_CALLER_MEM,
                               nullptr);
}

// ---- the hand-written converter (network order, no table) ---------------------

inline uint16_t get16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return ntohs(v);
}
inline uint32_t get32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}
inline void put16(uint8_t *p, uint16_t v) {
    v = htons(v);
    std::memcpy(p, &v, 2);
}
inline void put32(uint8_t *p, uint32_t v) {
    v = htonl(v);
    std::memcpy(p, &v, 4);
}

// Both return the bytes written.
size_t hand_to32(const uint8_t *in, uint8_t *out) {
    const uint32_t n = get32(in);
    std::memcpy(out, in, 4);
    const uint8_t *from = in + 4;
    uint8_t *to = out + 4;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t length = get16(from + 2);
        put32(to, get16(from));
        put32(to + 4, length);
        std::memcpy(to + 8, from + 4, length);
        from += 4 + length;
        to += 8 + length;
    }
    return static_cast<size_t>(to - out);
}

// Narrowing loses nothing as long as types and lengths fit in 16 bits, as they do here (types up
// to 64, lengths 4 or 60).
size_t hand_to16(const uint8_t *in, uint8_t *out) {
    const uint32_t n = get32(in);
    std::memcpy(out, in, 4);
    const uint8_t *from = in + 4;
    uint8_t *to = out + 4;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t length = get32(from + 4);
        put16(to, static_cast<uint16_t>(get32(from)));
        put16(to + 2, static_cast<uint16_t>(length));
        std::memcpy(to + 4, from + 8, length);
        from += 8 + length;
        to += 4 + length;
    }
    return static_cast<size_t>(to - out);
}

enum class Direction { roundtrip, to32, to16 };

const char *direction_name(Direction d) {
    switch (d) {
    case Direction::roundtrip: return "roundtrip";
    case Direction::to32: return "to32";
    case Direction::to16: return "to16";
    }
    return "";
}

// A round trip counts both outputs: for 4-byte values 98296 + 65532 = 163828 bytes, with
// elements() counting each TLV twice to match.
int64_t bytes_written(Direction d, const Arrays &a) {
    const int64_t w32 = static_cast<int64_t>(a.out32.size);
    const int64_t w16 = static_cast<int64_t>(a.in16.size);
    return d == Direction::roundtrip ? w32 + w16 : d == Direction::to32 ? w32 : w16;
}

int64_t elements(Direction d, const Arrays &a) {
    return d == Direction::roundtrip ? 2 * int64_t{a.n} : a.n;
}

void run_library(benchmark::State &state, Direction d, int v, int e) {
    Arrays a = prepare(v, e);
    // Besides proving the round trip before timing, this fills out32, the input when only to16()
    // is timed.
    if (to32(a) != TLV_RC_OK || to16(a) != TLV_RC_OK || a.back16 != a.in16) {
        state.SkipWithError("the conversion does not give the array back");
        return;
    }
    for (auto _ : state) {
        int32_t rc = TLV_RC_OK;
        if (d != Direction::to16) rc |= to32(a);
        if (d != Direction::to32) rc |= to16(a);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    set_rates(state, bytes_written(d, a), elements(d, a));
}

void run_memcpy(benchmark::State &state, Direction d, int v) {
    Arrays a = prepare(v, 0);
    if (to32(a) != TLV_RC_OK) {
        state.SkipWithError("the conversion failed");
        return;
    }
    // copy32 gives the widening memcpy a source of the right size apart from its destination.
    std::memcpy(a.copy32.data, a.out32.data, a.out32.size);
    for (auto _ : state) {
        if (d != Direction::to16) std::memcpy(a.out32.data, a.copy32.data, a.out32.size);
        if (d != Direction::to32) std::memcpy(a.back16.data, a.in16.data, a.in16.size);
        benchmark::ClobberMemory();
    }
    set_rates(state, bytes_written(d, a), elements(d, a));
}

void run_hand(benchmark::State &state, Direction d, int v) {
    Arrays a = prepare(v, 0);
    if (to32(a) != TLV_RC_OK) {
        state.SkipWithError("the conversion failed");
        return;
    }
    for (auto _ : state) {
        size_t written = 0;
        if (d != Direction::to16) written += hand_to32(a.in16.data, a.out32.data);
        // In a round trip this reads what hand_to32() has just written; for to16 alone it reads
        // the library's output from the setup.
        if (d != Direction::to32) written += hand_to16(a.out32.data, a.back16.data);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    set_rates(state, bytes_written(d, a), elements(d, a));
}

}  // namespace

void register_conversion_benchmarks() {
    for (Direction d : {Direction::roundtrip, Direction::to32, Direction::to16})
        for (int v : kValueSizes) {
            // Names read like conv/to32/tlv/60/64. The lambdas capture by value because they run
            // after these loops have ended.
            for (int e : kEntries)
                add(std::string("conv/") + direction_name(d) + "/tlv/" + std::to_string(v) + "/" +
                        std::to_string(e),
                    [d, v, e](benchmark::State &state) { run_library(state, d, v, e); });
            add(std::string("conv/") + direction_name(d) + "/memcpy/" + std::to_string(v),
                [d, v](benchmark::State &state) { run_memcpy(state, d, v); });
            add(std::string("conv/") + direction_name(d) + "/hand/" + std::to_string(v),
                [d, v](benchmark::State &state) { run_hand(state, d, v); });
        }
}

std::string check_conversion() {
    for (int v : kValueSizes)
        for (int e : kEntries) {
            Arrays a = prepare(v, e);
            if (tlvu_table_check(a.table->get(), nullptr) != TLV_RC_OK)
                return "the table breaks a rule of the table check";
            // Ties the size formula in prepare() to the library's own answer, before to32() writes
            // into a buffer of that size.
            if (tlv_req_size_thirtytwo(a.in16.data, a.table->get()) != a.out32.size)
                return "the 32-bit size is not the one expected";
            if (to32(a) != TLV_RC_OK || to16(a) != TLV_RC_OK || a.back16 != a.in16)
                return "the conversion does not give the array back";
            // The hand converter writes the library's bytes.
            std::vector<uint8_t> out32(a.out32.size), back16(a.in16.size);
            // The order matters: hand_to16() reads the hand converter's own output, which the
            // tests before it have already matched to the library's.
            if (hand_to32(a.in16.data, out32.data()) != out32.size() ||
                std::memcmp(out32.data(), a.out32.data, out32.size()) != 0 ||
                hand_to16(out32.data(), back16.data()) != back16.size() ||
                std::memcmp(back16.data(), a.in16.data, back16.size()) != 0)
                return "the hand converter does not write the library's bytes";
        }
    // An empty string means success; main() prints anything else and stops.
    return {};
}

}  // namespace bench
