// SPDX-License-Identifier: MIT
// tlvdump's UTF-8 check, which decides whether a string field's bytes can
// be a JSON string: a byte sequence it passes wrongly would make the JSON
// listing fail.
#include <gtest/gtest.h>

#include <string>

#include "schema_listing/utf8.hpp"

namespace test_utf8 {
namespace {

TEST(TlvdumpUtf8, AcceptsTextAndRefusesWhatJsonCannotHold) {
    const struct {
        const char *what;
        std::string bytes;
        bool text;
    } cases[] = {
        {"empty", "", true},
        {"ASCII with NUL", std::string("a\0b", 3), true},
        {"two to four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"lone continuation", "\x80", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x9F\xBF", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated", "\xE2\x82", false},
        {"bad continuation", "\xE2\x28\xA1", false},
        {"0xFF", "\xFF", false},
    };
    for (const auto &c : cases) EXPECT_EQ(c.text, tlvdump::is_utf8(c.bytes)) << c.what;
}

}  // namespace
}  // namespace test_utf8
