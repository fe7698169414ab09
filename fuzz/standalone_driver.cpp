// SPDX-License-Identifier: MIT
// Runs a fuzz target without libFuzzer, so that it runs in the test suite
// on every ABI (libFuzzer is x86-64 only here): the target's seed inputs,
// then a fixed number of mutations of them from a fixed seed.  Usage:
//   target_driver [ITERATIONS [SEED]]
//   target_driver --write DIR     (writes the seeds, a libFuzzer corpus)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tlvc_seeds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

struct Random {
    uint64_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    size_t below(size_t n) { return n == 0 ? 0 : next() % n; }
};

// One to four edits: a byte changed, cut, inserted, or a run copied.
std::vector<uint8_t> mutate(std::vector<uint8_t> in, Random &r) {
    const int edits = 1 + static_cast<int>(r.below(4));
    for (int i = 0; i < edits; ++i) {
        switch (r.below(5)) {
        case 0:
            if (!in.empty()) in[r.below(in.size())] = static_cast<uint8_t>(r.next());
            break;
        case 1:
            if (!in.empty()) in[r.below(in.size())] ^= static_cast<uint8_t>(1u << r.below(8));
            break;
        case 2:
            in.resize(r.below(in.size() + 1));
            break;
        case 3:
            in.insert(in.begin() + static_cast<long>(r.below(in.size() + 1)),
                      static_cast<uint8_t>(r.next()));
            break;
        default:
            if (in.size() > 2) {
                const size_t from = r.below(in.size()), n = 1 + r.below(in.size() - from);
                std::vector<uint8_t> run(in.begin() + static_cast<long>(from),
                                         in.begin() + static_cast<long>(from + n));
                in.insert(in.begin() + static_cast<long>(r.below(in.size() + 1)), run.begin(), run.end());
            }
            break;
        }
    }
    return in;
}

}  // namespace

int write_seeds(const std::string &dir) {
    const std::vector<std::vector<uint8_t>> seeds = tlvc_seeds::inputs();
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = dir + "/seed-" + std::to_string(i);
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        const bool ok = std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size();
        if (std::fclose(f) != 0 || !ok) return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return write_seeds(argv[2]);
    const long iterations = argc > 1 ? std::atol(argv[1]) : 2000;
    Random r{argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0x2545f4914f6cdd1dull};
    const std::vector<std::vector<uint8_t>> seeds = tlvc_seeds::inputs();
    for (const auto &s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    for (long i = 0; i < iterations; ++i) {
        const std::vector<uint8_t> in = mutate(seeds[r.below(seeds.size())], r);
        LLVMFuzzerTestOneInput(in.data(), in.size());
    }
    std::printf("%zu seeds and %ld mutations: no difference\n", seeds.size(), iterations);
    return 0;
}
