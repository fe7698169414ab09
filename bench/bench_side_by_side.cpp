// SPDX-License-Identifier: MIT
// The classic codec calls alone, for bench/run's side-by-side runs against
// an earlier build of the library: a program that names no symbol newer
// than that library (the re-entrant decode is looked up at run time), so
// the same program runs against both.
#include <cstdio>

#include "bench_common.hpp"

int main(int argc, char **argv) {
    using namespace bench;
    const std::string problem = check_codecs();
    if (!problem.empty()) {
        std::fprintf(stderr, "tlv_side_bench: self-check failed: %s\n", problem.c_str());
        return 2;
    }
    benchmark::AddCustomContext("abi", sizeof(void *) == 8 ? "x86_64" : "i386");
    register_codec_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
