// SPDX-License-Identifier: MIT
// The hand-written loops that the array benchmarks measure against: they
// only store the headers and copy the values (building), or read the
// headers and step (walking), with the byte order fixed at compile time and
// no check of any kind.  The limit for this library's primitives and for
// its C++ views and builders.
#pragma once

#include <arpa/inet.h>

#include <algorithm>

#include "bench_common.hpp"

namespace bench {

// Every array benchmark builds and walks N elements of V value bytes for
// each of these N and V.
constexpr int kArrayCounts[] = {16, 1024, 65536};
constexpr int kArrayValueSizes[] = {4, 64, 1500};

// Registers "build/CASE/N/V" and "walk/CASE/N/V" for every case, count and
// value size, each case next to the others of the same N and V so that a
// library case and its hand loop run close together in time.  The arena is
// sized once for the largest array, so that no case pays for growing it.
// bytes_of(c, n, v) is a case's array size; build and walk run one case.
template <class Case, size_t K, class BytesOf, class Build, class Walk>
void register_build_and_walk(const Case (&cases)[K], BytesOf bytes_of, Build build, Walk walk) {
    size_t largest = 0;
    for (const Case &c : cases)
        largest = std::max(largest, bytes_of(c, kArrayCounts[2], kArrayValueSizes[2]));
    arena(largest);
    for (const char *what : {"build", "walk"})
        for (int n : kArrayCounts)
            for (int v : kArrayValueSizes)
                for (const Case &c : cases) {
                    const std::string name = std::string(what) + "/" + c.name + "/" +
                                             std::to_string(n) + "/" + std::to_string(v);
                    if (what[0] == 'b')
                        add(name, [&c, n, v, build](benchmark::State &s) { build(s, c, n, v); });
                    else
                        add(name, [&c, n, v, walk](benchmark::State &s) { walk(s, c, n, v); });
                }
}

// Times one case's build of N elements of V value bytes into the arena,
// which holds exactly the `bytes` the array must take; a build of another
// size fails the case.
template <class Build>
void time_build(benchmark::State &state, Build build, size_t bytes, int n, int v) {
    uint8_t *a = arena(bytes);
    for (auto _ : state) {
        const size_t used = build(a, bytes, n, v);
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    if (build(a, bytes, n, v) != bytes) state.SkipWithError("the array has the wrong size");
    set_rates(state, static_cast<int64_t>(bytes), n);
}

template <bool Net>
inline void store16(uint8_t *p, uint16_t v) {
    const uint16_t w = Net ? htons(v) : v;
    std::memcpy(p, &w, 2);
}
template <bool Net>
inline void store32(uint8_t *p, uint32_t v) {
    const uint32_t w = Net ? htonl(v) : v;
    std::memcpy(p, &w, 4);
}
template <bool Net>
inline uint16_t load16(const uint8_t *p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return Net ? ntohs(w) : w;
}
template <bool Net>
inline uint32_t load32(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return Net ? ntohl(w) : w;
}

// Header width 4 or 8, padding to 1 or 4: the four layouts in one loop.
template <bool Net, int Header, size_t Align>
size_t build_hand(uint8_t *a, size_t /*capacity*/, int n, int v) {
    const uint8_t *pool = value_pool();
    uint8_t *p = a + 4;
    const size_t step = Header + ((static_cast<size_t>(v) + Align - 1) & ~(Align - 1));
    for (int i = 0; i < n; ++i) {
        if (Header == 4) {
            store16<Net>(p, type_of(i));
            store16<Net>(p + 2, static_cast<uint16_t>(v));
        } else {
            store32<Net>(p, type_of(i));
            store32<Net>(p + 4, static_cast<uint32_t>(v));
        }
        std::memcpy(p + Header, value_for(pool, i), static_cast<size_t>(v));
        p += step;
    }
    store32<Net>(a, static_cast<uint32_t>(n));
    return static_cast<size_t>(p - a);
}

template <bool Net, int Header, size_t Align>
uint64_t walk_hand(const uint8_t *a) {
    const int32_t n = static_cast<int32_t>(load32<Net>(a));
    const uint8_t *p = a + 4;
    uint64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t type, length;
        if (Header == 4) {
            type = load16<Net>(p);
            length = load16<Net>(p + 2);
        } else {
            type = load32<Net>(p);
            length = load32<Net>(p + 4);
        }
        sum += type + length + static_cast<uint64_t>(p + Header - a);
        p += Header + ((length + Align - 1) & ~(Align - 1));
    }
    return sum;
}

}  // namespace bench
