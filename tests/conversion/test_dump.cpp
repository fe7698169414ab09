// SPDX-License-Identifier: MIT
// The text dump of a 16-bit TLV array, captured through the host's
// tlvu_error_print.
#include <tlv/template.h>

#include <cstdio>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"
#include "support/hook_recorder.hpp"

namespace test_dump {
namespace {

using tlvtest::Bytes;
using tlvtest::host_order;

// Builds the expected text for the tests below, which compare it with the pieces the engine's log
// recorded in its errors list.
class Dump : public tlvtest::EngineTest {
protected:
    // The line holds the element's address, so it must be built at run time from the same buffer
    // that is dumped. It has no newline because the value arrives as a separate piece.
    std::string element_start(const Bytes &array, int offset, int type, int len) {
        char line[128];
        std::snprintf(line, sizeof line, "\tptr %p; offset %d; type %d; len %d; val:",
                      static_cast<const void *>(array.data() + offset), offset, type, len);
        return line;
    }
};

TEST_F(Dump, PrintsEveryPieceThroughTheHook) {
    const Bytes array = {0, 0, 0, 2, 0, 1, 0, 1, 0x7F, 0, 2, 0, 2, 0x12, 0x34};
    // The 64 is only echoed as the allocated size; the total comes from the elements: 4 + (4 + 1)
    // + (4 + 2) = 15.
    tlvu_table_print(array.data(), 64);
    const std::vector<std::string> want = {
        "TLV_PRINT: allocated 64; num_tlvs 2\n",
        element_start(array, 4, 1, 1),
        " 0x7f\n",
        element_start(array, 9, 2, 2),
        host_order<std::string>(" 0x1234\n", " 0x3412\n"),  // the two bytes as a host-order number
        "\tTotal size: 15\n",
    };
    EXPECT_EQ(want, log().errors);
}

TEST_F(Dump, ValuePiecesByLength) {
    // Lengths 0, 1, 3 and 6; types and lengths of 0x8000 and more print as
    // positive numbers.
    const Bytes array = {0, 0, 0, 4,                                    //
                         0x80, 0x00, 0, 0,                              //
                         0, 3, 0, 1, 0x80,                              //
                         0xFF, 0xFF, 0, 3, 0xFF, 0x00, 0x7F,            //
                         0, 4, 0, 6, 1, 2, 3, 4, 5, 6};
    tlvu_table_print(array.data(), 0);
    // One heading, two pieces for each of four elements and one total make 10. The assertion stops
    // the test before the indexing below could run past the end.
    ASSERT_EQ(10u, log().errors.size());
    EXPECT_EQ("TLV_PRINT: allocated 0; num_tlvs 4\n", log().errors[0]);
    EXPECT_EQ(element_start(array, 4, 32768, 0), log().errors[1]);
    EXPECT_EQ(" -\n", log().errors[2]);
    EXPECT_EQ(" 0x80\n", log().errors[4]);
    // The third element starts at 4 + 4 + 5 = 13.
    EXPECT_EQ(element_start(array, 13, 65535, 3), log().errors[5]);
    EXPECT_EQ(" ff 00 7f\n", log().errors[6]);
    // Only the first four of the six value bytes are printed, as one host-order number.
    EXPECT_EQ(host_order<std::string>(" 0x01020304\n", " 0x04030201\n"), log().errors[8]);
    EXPECT_EQ("\tTotal size: 30\n", log().errors[9]);
}

// With no elements, the total is just the four-byte count.
TEST_F(Dump, EmptyArray) {
    const Bytes array = {0, 0, 0, 0};
    tlvu_table_print(array.data(), 4);
    EXPECT_EQ((std::vector<std::string>{"TLV_PRINT: allocated 4; num_tlvs 0\n",
                                        "\tTotal size: 4\n"}),
              log().errors);
}

}  // namespace
}  // namespace test_dump
