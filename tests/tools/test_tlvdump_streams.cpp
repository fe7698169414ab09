// SPDX-License-Identifier: MIT
// tlvdump at the ends of its streams: input longer than any array, and a
// reader of its output that goes away.
#include <gtest/gtest.h>

#include <string>

#include "support/wire.hpp"
#include "tools/tlvdump_fixtures.hpp"
#include "tools/tlvdump_process.hpp"

namespace {

using namespace tlvdump_test;

const std::string kTooLong = ": longer than 2147483647 bytes, the largest array there can be";

// A file's length tells at once; every kind of input is held to it.
TEST(TlvdumpStreams, RefusesAFileLongerThanTheLargestArray) {
    for (const char *mode : {"--check", "--hex", "--from-json"}) {
        const Outcome r = shell(std::string("truncate -s 2147483648 @DIR@/big && exec @TLVDUMP@ ") + mode + " @DIR@/big", "");
        EXPECT_EQ(1, r.status) << mode;
        EXPECT_NE(std::string::npos, r.err.find("tlvdump: cannot read ")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("/big" + kTooLong + "\n")) << r.err;
        EXPECT_EQ("", r.out);
    }
}

// A pipe is read up to one byte past the largest array, in the 32-bit
// build too (which must not run out of address space on the way).  This
// moves 2 GiB twice, so it runs on the native builds only.
TEST(TlvdumpStreams, StopsReadingAPipePastTheLargestArray) {
    if (TLVDUMP_EMULATED) GTEST_SKIP() << "2 GiB through an emulator";
    Outcome r = shell("head -c 2147483648 /dev/zero | @TLVDUMP@ --check", "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("tlvdump: cannot read standard input" + kTooLong + "; stopped reading\n", r.err);
    // The largest input is read whole: the array's check has the last word.
    r = shell("head -c 2147483647 /dev/zero | @TLVDUMP@ --check", "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("tlvdump: 2147483643 trailing bytes after the last element, at offset 4 (count 0)\n", r.err);
}

// Like cat, tlvdump ends quietly by SIGPIPE when the reader of its output
// goes away, also when it was started with SIGPIPE ignored.
TEST(TlvdumpStreams, EndsQuietlyWhenTheReaderGoesAway) {
    const uint32_t count = 30000;  // a listing of some 2.7 MB, more than a pipe holds
    Bytes big = be32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Bytes element = tlvtest::tlv(static_cast<uint16_t>(i), {1, 2, 3, 4});
        big.insert(big.end(), element.begin(), element.end());
    }
    for (const char *start : {"", "trap '' PIPE; "}) {
        const Outcome r =
            shell(std::string(start) + "{ @TLVDUMP@ @FILE@; echo \"status $?\" >&2; } | head -c 10", text(big));
        EXPECT_EQ("layout 16,", r.out) << start;
        EXPECT_EQ("status 141\n", r.err) << start;
    }
}

}  // namespace
