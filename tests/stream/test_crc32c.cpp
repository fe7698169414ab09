// SPDX-License-Identifier: MIT
// CRC-32C: check values, and the table and instruction paths (both built
// into this test from the library's sources) agree on every length and
// alignment.
#include <gtest/gtest.h>

#include <tlv/frame.h>

#include <cstring>
#include <string>
#include <vector>

#include "stream/crc32c.hpp"

namespace test_crc32c {
namespace {

// Holds tlv_crc32c, the portable update function and the hardware update function to the same
// CRC-32C results. The first test compares them with fixed check values; the second takes the
// portable result as the reference over many lengths and start offsets. The update functions work
// on the raw register, so callers start it at all ones and invert the result, while tlv_crc32c
// takes and returns finished values. The hardware function is called only where it is reported
// available.
struct Check {
    const char *name;
    std::vector<uint8_t> bytes;
    uint32_t crc;
};

std::vector<uint8_t> text(const char *s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

std::vector<Check> checks() {
    std::vector<uint8_t> ascending(32), descending(32);
    for (uint8_t i = 0; i < 32; ++i) {
        ascending[i] = i;
        descending[i] = static_cast<uint8_t>(31 - i);
    }
    return {
        {"nothing", {}, 0},
        {"\"123456789\"", text("123456789"), 0xE3069283u},
        {"32 zero bytes", std::vector<uint8_t>(32, 0), 0x8A9136AAu},
        {"32 bytes FF", std::vector<uint8_t>(32, 0xFF), 0x62A8AB43u},
        {"32 ascending bytes", ascending, 0x46DD794Eu},
        {"32 descending bytes", descending, 0x113FDB5Cu},
        {"\"a\"", text("a"), 0xC1D04330u},
    };
}

uint32_t portable(const uint8_t *p, size_t n) {
    // With n = 0 the two inversions cancel and give 0, the value listed for no bytes.
    return ~tlv::stream::crc32c_update_portable(~0u, p, n);
}

}  // namespace

TEST(Crc32c, GivesTheCheckValuesOnEveryPath) {
    for (const Check &c : checks()) {
        EXPECT_EQ(c.crc, tlv_crc32c(0, c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ(c.crc, portable(c.bytes.data(), c.bytes.size())) << c.name;
        if (tlv::stream::crc32c_hardware_available()) {
            EXPECT_EQ(c.crc, ~tlv::stream::crc32c_update_hardware(~0u, c.bytes.data(),
                                                                 c.bytes.size()))
                << c.name;
        }
    }
}

TEST(Crc32c, PathsAgreeOnEveryLengthAndAlignmentAndChainAsOne) {
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 151 + 7);
    const bool hardware = tlv::stream::crc32c_hardware_available();
    // Nine start offsets cover each alignment within eight bytes; lengths go one by one up to 40,
    // then in steps of 13.
    for (size_t from = 0; from < 9; ++from)
        for (size_t n = 0; from + n <= bytes.size(); n += n < 40 ? 1 : 13) {
            const uint8_t *p = bytes.data() + from;
            const uint32_t want = portable(p, n);
            if (hardware) {
                ASSERT_EQ(want, ~tlv::stream::crc32c_update_hardware(~0u, p, n)) << from << "+" << n;
            }
            // The split falls at a third: n = 10 gives 3 and 7, and n below 3 chains from an empty
            // first part.
            const size_t half = n / 3;
            ASSERT_EQ(want, tlv_crc32c(tlv_crc32c(0, p, half), p + half, n - half)) << from << "+" << n;
        }
}

}  // namespace test_crc32c
