// SPDX-License-Identifier: MIT
// The library's own definitions of the support hooks.
#include <gtest/gtest.h>
#include <tlv/status.h>

#include <cstring>
#include <string>

namespace test_hooks {
namespace {

TEST(DefaultHooks, ErrorPrintWritesToStandardOutputAndReturnsItsLength) {
    ::testing::internal::CaptureStdout();
    const int32_t written = tlvu_error_print("abc");
    const int32_t formatted = tlvu_error_print("%s: %d|0x%x\n", "op", -5, 0x30u);
    fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(3, written);
    EXPECT_EQ(12, formatted);
    EXPECT_EQ("abcop: -5|0x30\n", out);
}

TEST(DefaultHooks, DebugPrintWritesNothingAndReturnsZero) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, tlvu_debug_print("%s %d\n", "trace", 42));
    fflush(stdout);
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
}

TEST(DefaultHooks, MallocAndFree) {
    void *block = tlvu_malloc(64);
    ASSERT_NE(nullptr, block);
    std::memset(block, 0xAB, 64);
    tlvu_free(block, 64);
    // The length is not looked at, and NULL is ignored whatever it claims.
    tlvu_free(tlvu_malloc(16), 0);
    tlvu_free(nullptr, 12345);
}

TEST(DefaultHooks, AssertReturnsWhateverTheCondition) {
    tlvu_assert(0);
    tlvu_assert(1);
    SUCCEED();
}

}  // namespace
}  // namespace test_hooks
