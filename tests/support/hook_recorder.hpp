// SPDX-License-Identifier: MIT
// Host definitions of the five support hooks for the engine tests.  The
// test executable defines tlvu_malloc, tlvu_free, tlvu_error_print,
// tlvu_debug_print and tlvu_assert itself, so the library's own calls reach
// these through the dynamic symbol table and every allocation, release,
// message, trace and assertion of the engine is recorded here.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tlvtest {

struct HookLog {
    std::vector<std::string> errors;  // formatted tlvu_error_print texts, in order
    std::vector<std::string> traces;  // formatted tlvu_debug_print texts, in order
    int failed_asserts = 0;
    int passed_asserts = 0;
    int mallocs = 0;                  // calls of tlvu_malloc, failed ones included
    int frees = 0;                    // calls of tlvu_free with a non-NULL block
    std::map<const void *, uint32_t> live;  // allocated, not yet released: block -> length
    std::vector<std::string> misuse;  // releases of unknown blocks or with a wrong length
    int fail_malloc_at = 0;           // make the n-th tlvu_malloc (1-based) fail; 0 = never

    void reset() { *this = HookLog{}; }
    std::string error_text() const;   // all error texts concatenated
    size_t live_blocks() const { return live.size(); }
};

HookLog &hooks();

// Resets the log before each test and checks afterwards that every block
// the library allocated was released with its own length (tests release
// what the library hands them with tlvu_free).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { hooks().reset(); }
    void TearDown() override {
        EXPECT_TRUE(hooks().misuse.empty()) << hooks().misuse.front();
        EXPECT_EQ(0u, hooks().live_blocks()) << "blocks left allocated";
    }
    HookLog &log() { return hooks(); }
};

}  // namespace tlvtest
