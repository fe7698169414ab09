// SPDX-License-Identifier: MIT
// The benchmark program: checks that every pair of implementations agrees,
// records what it was built with in the output's context, then runs.
#include <cstdio>

#include "bench_common.hpp"
#include "bench_config.h"

#if defined(TLV_BENCH_HAVE_NANOPB) || defined(TLV_BENCH_HAVE_PROTOBUFC)
#include "codec_peers.h"
#endif

namespace {

// Gates the run on self-checks that return an empty string on success, then fills the output's
// context, registers the benchmarks and hands control to Google Benchmark. The exit status is 2
// for a failed check, 1 for an unrecognized argument and 0 after a run.
std::string peers() {
    std::string p;
#ifdef TLV_BENCH_HAVE_MNL
    p += "libmnl ";
#endif
#ifdef TLV_BENCH_HAVE_NANOPB
    p += std::string("nanopb(") + peer_nanopb_version() + ") ";
#endif
#ifdef TLV_BENCH_HAVE_PROTOBUFC
    p += std::string("protobuf-c(") + peer_protobufc_version() + ") ";
#endif
    // Each name is added with a trailing space, so one character is dropped; pop_back() on an
    // empty string would be undefined, hence the test.
    if (!p.empty()) p.pop_back();
    return p.empty() ? "none" : p;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace bench;
    // The first failure ends the program before anything is registered, so no timings appear for
    // implementations that disagree.
    for (auto check : {check_arrays, check_codecs, check_scaling, check_conversion, check_cxx}) {
        const std::string problem = check();
        if (!problem.empty()) {
            std::fprintf(stderr, "tlv_bench: self-check failed: %s\n", problem.c_str());
            return 2;
        }
    }
    benchmark::AddCustomContext("abi", sizeof(void *) == 8 ? "x86_64" : "i386");
    benchmark::AddCustomContext("cxx_compiler", TLV_BENCH_CXX_COMPILER);
    benchmark::AddCustomContext("c_compiler", TLV_BENCH_C_COMPILER);
    benchmark::AddCustomContext("build_type", TLV_BENCH_BUILD_TYPE);
    benchmark::AddCustomContext("cxx_flags", TLV_BENCH_CXX_FLAGS);
    benchmark::AddCustomContext("libtlv_version", TLV_BENCH_LIBRARY_VERSION);
    benchmark::AddCustomContext("google_benchmark_version", TLV_BENCH_BENCHMARK_VERSION);
    benchmark::AddCustomContext("peers", peers());

    register_array_benchmarks();
    register_codec_benchmarks();
    register_compiled_benchmarks();
    register_scaling_benchmarks();
    register_conversion_benchmarks();
    register_cxx_benchmarks();

    // Initialize() removes the flags it knows from argv, so whatever is left for the next call is
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
