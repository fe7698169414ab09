// SPDX-License-Identifier: MIT
// Building and walking arrays of N elements with values of V bytes: this
// library's constant-time appends and get-next walks for three layouts,
// each against a hand-written loop that only stores the headers and copies
// the values (the limit), and the 16-bit aligned layout in host order
// against libmnl's netlink attributes, which have the same shape.
#include <arpa/inet.h>

#include <algorithm>

#include "bench_common.hpp"
#include "bench_config.h"
#include "hand_loops.hpp"

#ifdef TLV_BENCH_HAVE_MNL
#include "peer_mnl.h"
#endif

namespace bench {

namespace {

// Pairs builder and walker functions of one common shape in a table, next to the sizes needed to
// predict how many bytes a build must use. A builder returns the bytes it used and a walker a sum
// over the headers it met, and the library versions return 0 when a call fails. A timed walk first
// builds its array outside the loop and compares the size with the prediction. The self-check
// takes the first eight cases as library and hand pairs and wants equal bytes and equal sums.
// Walks and checks work in the shared arena, whose contents last only until the next build there.
const auto &kCounts = kArrayCounts;
const auto &kValueSizes = kArrayValueSizes;

// Rounds up to a multiple of 4: 5 becomes 8 & ~3 = 8, while 4 becomes 7 & ~3 = 4 and 0 stays 0.
constexpr size_t round4(size_t n) { return (n + 3) & ~size_t{3}; }

// ---- this library ------------------------------------------------------------

template <bool Net>
size_t build_tlv16(uint8_t *a, size_t capacity, int n, int v) {
    const uint8_t *pool = value_pool();
    // The arena still holds bytes of earlier runs, so the 4 bytes ahead of the first element are
    // cleared to start from an empty array.
    std::memset(a, 0, 4);
    // Null marks the first append; after that the cursor and `used` carry the state from one
    // append to the next and must not be touched in between.
    void *cursor = nullptr;
    int32_t used = 0;
    for (int i = 0; i < n; ++i)
        if (tlv_array_append_tlv(a, &cursor, &used, static_cast<int32_t>(capacity), type_of(i),
                                 static_cast<uint16_t>(v), value_for(pool, i), Net) != TLV_RC_OK)
            return 0;
    return static_cast<size_t>(used);
}

template <bool Net>
size_t build_tlv32(uint8_t *a, size_t capacity, int n, int v) {
    const uint8_t *pool = value_pool();
    // Same clearing as in build_tlv16: the prefix stays 4 bytes here although each element header
    // takes 8.
    std::memset(a, 0, 4);
    void *cursor = nullptr;
    uint32_t used = 0;
    for (int i = 0; i < n; ++i)
        if (tlv32_array_append_tlv(a, &cursor, &used, static_cast<uint32_t>(capacity), type_of(i),
                                   static_cast<uint32_t>(v), value_for(pool, i), Net) != TLV_RC_OK)
            return 0;
    return used;
}

template <bool Net>
size_t build_tlva16(uint8_t *a, size_t capacity, int n, int v) {
    const uint8_t *pool = value_pool();
    std::memset(a, 0, 4);
    void *pos = nullptr;
    // `used` ends up including the padding after each value, which is why array_bytes rounds the
    // value size for this layout.
    int32_t used = 0;
    for (int i = 0; i < n; ++i)
        if (tlv_aligned_array_append_tlv(a, &pos, &used, static_cast<int32_t>(capacity),
                                         type_of(i), static_cast<uint16_t>(v), value_for(pool, i),
                                         Net) != TLV_RC_OK)
            return 0;
    return static_cast<size_t>(used);
}

template <bool Net>
uint64_t walk_tlv16(const uint8_t *a) {
    const int32_t n = tlv_array_get_num_tlvs(a, Net);
    const void *cursor = nullptr;
    // A successful walk over at least one element cannot end at 0 here, since type_of gives types
    // from 1 up; that leaves 0 free to signal failure.
    uint64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint16_t type, length;
        const void *value;
        if (tlv_array_get_next_tlv(a, &type, &length, &value, Net, &cursor) != TLV_RC_OK) return 0;
        // Adding the offset from `a` instead of the pointer makes sums from different buffers
        // comparable. The first element with type 1 and 8 value bytes has its value at offset 8
        // and adds 1 + 8 + 8 = 17.
        sum += type + length + static_cast<uint64_t>(static_cast<const uint8_t *>(value) - a);
    }
    return sum;
}

template <bool Net>
uint64_t walk_tlv32(const uint8_t *a) {
    const int32_t n = tlv32_array_get_num_tlvs(a, Net);
    const void *cursor = nullptr;
    uint64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t type, length;
        const void *value;
        if (tlv32_array_get_next_tlv(a, &type, &length, &value, Net, &cursor) != TLV_RC_OK)
            return 0;
        sum += type + length + static_cast<uint64_t>(static_cast<const uint8_t *>(value) - a);
    }
    return sum;
}

template <bool Net>
uint64_t walk_tlva16(const uint8_t *a) {
    const uint32_t n = tlv_aligned_array_get_num_tlvs(a, Net);
    const void *cursor = nullptr;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t type, length;
        const void *value;
        if (tlv_aligned_array_get_next_tlv(a, &type, &length, &value, Net, &cursor) != TLV_RC_OK)
            return 0;
        sum += type + length + static_cast<uint64_t>(static_cast<const uint8_t *>(value) - a);
    }
    return sum;
}

// ---- libmnl -------------------------------------------------------------------

#ifdef TLV_BENCH_HAVE_MNL
size_t build_mnl(uint8_t *a, size_t /*capacity*/, int n, int v) {
    // The capacity is ignored, so the caller must already have provided a buffer of array_bytes
    // size.
    return peer_mnl_build(a, n, v, value_pool(), kMaxValue, kPoolValues);
}

uint64_t walk_mnl(const uint8_t *a) { return peer_mnl_walk(a); }
#endif

// ---- the cases ------------------------------------------------------------------

struct Case {
    const char *name;
    // Arguments are the buffer, its capacity, the element count and the bytes per value.
    size_t (*build)(uint8_t *, size_t, int, int);
    uint64_t (*walk)(const uint8_t *);
    size_t start;   // bytes before the first element
    size_t header;  // element header
    // Only 4 is treated specially, by array_bytes; with 1 the elements follow each other without
    // padding.
    size_t align;
};

// Order matters: check_arrays compares each even entry with the one after it for the first eight,
// so a library layout must be directly followed by its hand loop. The libmnl case sits behind them
// and takes no part in that comparison.
const Case kCases[] = {
    {"tlv16.net", build_tlv16<true>, walk_tlv16<true>, 4, 4, 1},
    {"hand16.net", build_hand<true, 4, 1>, walk_hand<true, 4, 1>, 4, 4, 1},
    {"tlv32.net", build_tlv32<true>, walk_tlv32<true>, 4, 8, 1},
    {"hand32.net", build_hand<true, 8, 1>, walk_hand<true, 8, 1>, 4, 8, 1},
    {"tlva16.net", build_tlva16<true>, walk_tlva16<true>, 4, 4, 4},
    {"handa16.net", build_hand<true, 4, 4>, walk_hand<true, 4, 4>, 4, 4, 4},
    {"tlva16.host", build_tlva16<false>, walk_tlva16<false>, 4, 4, 4},
    {"handa16.host", build_hand<false, 4, 4>, walk_hand<false, 4, 4>, 4, 4, 4},
#ifdef TLV_BENCH_HAVE_MNL
    {"mnl.host", build_mnl, walk_mnl, peer_mnl_message_header(), peer_mnl_attribute_header(),
     4},
#endif
};

size_t array_bytes(const Case &c, int n, int v) {
    // With 1024 values of 5 bytes, tlv16 needs 4 + 1024 * 9 = 9220 bytes, and tlva16 needs 4 +
    // 1024 * (4 + 8) = 12292.
    const size_t element = c.header + (c.align == 4 ? round4(static_cast<size_t>(v))
                                                    : static_cast<size_t>(v));
    return c.start + static_cast<size_t>(n) * element;
}

void run_build(benchmark::State &state, const Case &c, int n, int v) {
    time_build(state, c.build, array_bytes(c, n, v), n, v);
}

void run_walk(benchmark::State &state, const Case &c, int n, int v) {
    const size_t bytes = array_bytes(c, n, v);
    uint8_t *a = arena(bytes);
    // Also catches a failed library build, because its 0 can never equal a size that includes the
    // 4-byte prefix.
    if (c.build(a, bytes, n, v) != bytes) {
        state.SkipWithError("the array has the wrong size");
        return;
    }
    for (auto _ : state) {
        uint64_t sum = c.walk(a);
        benchmark::DoNotOptimize(sum);
    }
    // One more walk after the timing tests the result, which keeps the comparison out of the
    // measured loop.
    if (c.walk(a) == 0) state.SkipWithError("the walk failed");
    set_rates(state, static_cast<int64_t>(bytes), n);
}


}  // namespace

void register_array_benchmarks() {
    register_build_and_walk(
        kCases, array_bytes,
        [](benchmark::State &s, const Case &c, int n, int v) { run_build(s, c, n, v); },
        [](benchmark::State &s, const Case &c, int n, int v) { run_walk(s, c, n, v); });
}

// Each library layout writes exactly the bytes of its hand loop, and both
// walks agree.
std::string check_arrays() {
    // k takes 0, 2, 4 and 6, the library halves of the four pairs.
    for (size_t k = 0; k + 1 < 8; k += 2) {
        const Case &lib = kCases[k], &hand = kCases[k + 1];
        for (int v : kValueSizes) {
            const int n = 1024;
            const size_t bytes = array_bytes(lib, n, v);
            // Two separate buffers are needed because both arrays must exist at once for the
            // memcmp.
            uint8_t *a = arena(bytes), *b = arena2(bytes);
            // Clearing both buffers keeps leftovers of earlier builds from deciding the
            // comparison.
            std::memset(a, 0, bytes);
            std::memset(b, 0, bytes);
            if (lib.build(a, bytes, n, v) != bytes || hand.build(b, bytes, n, v) != bytes ||
                std::memcmp(a, b, bytes) != 0)
                return std::string(lib.name) + " does not build the bytes of " + hand.name;
            // Equal sums are not enough, since two failed walks would both give 0.
            if (lib.walk(a) != hand.walk(b) || lib.walk(a) == 0)
                return std::string(lib.name) + " does not walk as " + hand.name;
        }
    }
    return {};
}

}  // namespace bench
