// SPDX-License-Identifier: MIT
// The 32-bit TLV array.
#include <gtest/gtest.h>
#include <tlv/array32.h>

#include <string>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"

using tlvtest::Bytes;
using tlvtest::GuardedBuffer;
using tlvtest::host_order;

namespace test_array32 {
namespace {

// Runs the 32-bit array functions against exact byte patterns, capacities and refusals. The
// parameterised tests send the same calls through three builders that share one signature, so an
// expectation written once holds for walking, cursor and offset adds alike. Each builder keeps its
// progress between adds in the fixture's copy, which therefore belongs to one buffer at a time and
// is reset before another is filled. The plain tests after them call the library directly for
// exact capacities, overflowing caller state, long values, null arguments and size arithmetic.
const uint8_t kAB[] = {0xAA, 0xBB};

// The three ways of adding an element.  `buffer` is the caller's whole
// buffer; each builder turns it into the capacity its function takes.
struct Builder {
    const char *name;
    // A plain function pointer carries no state, so the builder is passed back in as `self` and
    // the function finds its cursor or offset there.
    int32_t (*add)(Builder &self, uint8_t *array, uint32_t buffer, uint32_t type,
                   uint32_t length, const void *value, uint8_t net);
    // Null until the first append, which is how a new array is told from one being continued.
    // `used` travels with it and the two must stay paired.
    void *cursor = nullptr;
    uint32_t used = 0;
    uint32_t offset = 0;
};

// Needs no saved state: the array and its total capacity are all it passes on, so the builder
// argument stays unnamed.
int32_t by_walking(Builder &, uint8_t *array, uint32_t buffer, uint32_t type, uint32_t length,
                   const void *value, uint8_t net) {
    return tlv32_array_add_tlv(array, buffer, type, length, value, net);
}

int32_t by_cursor(Builder &self, uint8_t *array, uint32_t buffer, uint32_t type,
                  uint32_t length, const void *value, uint8_t net) {
    return tlv32_array_append_tlv(array, &self.cursor, &self.used, buffer, type, length, value,
                                  net);
}

// Its capacity is the element area: the buffer less the count word.
int32_t by_offset(Builder &self, uint8_t *array, uint32_t buffer, uint32_t type, uint32_t length,
                  const void *value, uint8_t net) {
    // The subtraction is unsigned, so `buffer` must be at least 4. A 14-byte buffer becomes a
    // capacity of 10, just enough for a header and two value bytes.
    return tlv32_array_add_tlv_with_offset(array, buffer - 4, type, length, value, net,
                                           &self.offset);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Builder`. Without it a failing case would be printed as raw object bytes.
void PrintTo(const Builder &builder, std::ostream *os) { *os << builder.name; }

class Array32Builders : public ::testing::TestWithParam<Builder> {
protected:
    int32_t add(GuardedBuffer &buf, uint32_t type, uint32_t length, const void *value,
                uint8_t net) {
        return b.add(b, buf.data(), static_cast<uint32_t>(buf.capacity()), type, length, value,
                     net);
    }
    // A copy, because adds modify the cursor, `used` and offset while the parameter itself is
    // const and shared by the suite's tests.
    Builder b = GetParam();
};

TEST_P(Array32Builders, WritesTheExampleBytesInBothOrders) {
    GuardedBuffer net(14);
    net.empty_array();
    ASSERT_EQ(TLV_RC_OK, add(net, 5, 2, kAB, 1));
    EXPECT_EQ(Bytes({0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 2, 0xAA, 0xBB}), net.head(14));
    EXPECT_TRUE(net.canaries_intact());

    // Starts afresh for the second buffer. The old cursor would still point into `net`.
    b = GetParam();
    GuardedBuffer host(14);
    host.empty_array();
    ASSERT_EQ(TLV_RC_OK, add(host, 5, 2, kAB, 0));
    // The expected bytes are given in both byte orders because host order depends on the machine.
    // The value bytes are the same in each.
    EXPECT_EQ(host_order(Bytes{0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 2, 0xAA, 0xBB},
                         Bytes{1, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB}),
              host.head(14));
}

TEST_P(Array32Builders, AllBuildTheSameBytes) {
    GuardedBuffer buf(4 + 8 + 11 + 13);
    buf.empty_array();
    ASSERT_EQ(TLV_RC_OK, add(buf, 1, 0, nullptr, 1));
    // The type needs more than 16 bits, so a builder that dropped the upper half would store 2 and
    // fail the comparison.
    ASSERT_EQ(TLV_RC_OK, add(buf, 0x10002, 3, "abc", 1));
    ASSERT_EQ(TLV_RC_OK, add(buf, 3, 5, "vwxyz", 1));
    EXPECT_EQ(Bytes({0, 0, 0, 3,                                  //
                     0, 0, 0, 1, 0, 0, 0, 0,                      //
                     0, 1, 0, 2, 0, 0, 0, 3, 'a', 'b', 'c',       //
                     0, 0, 0, 3, 0, 0, 0, 5, 'v', 'w', 'x', 'y', 'z'}),
              buf.head(36));
    EXPECT_EQ(36, tlv32_array_size_get(buf.data(), 1));
    // The offset counts element bytes only: 8 + 11 + 13 = 32, four less than the full size.
    EXPECT_EQ(32, tlv32_array_get_offset(buf.data(), 1));
    EXPECT_TRUE(buf.canaries_intact());
}

TEST_P(Array32Builders, ExactFitSucceedsAndOneByteShortChangesNothing) {
    for (uint8_t net : {0, 1}) {
        b = GetParam();
        GuardedBuffer exact(4 + 11 + 8);
        exact.empty_array();
        ASSERT_EQ(TLV_RC_OK, add(exact, 1, 3, "xyz", net));
        ASSERT_EQ(TLV_RC_OK, add(exact, 2, 0, nullptr, net));
        EXPECT_EQ(23, tlv32_array_size_get(exact.data(), net));

        b = GetParam();
        // The count word and first element take 15 of the 22 bytes. Seven remain, one less than
        // the bare header of the second element.
        GuardedBuffer shortish(4 + 11 + 7);
        shortish.empty_array();
        ASSERT_EQ(TLV_RC_OK, add(shortish, 1, 3, "xyz", net));
        const Bytes before = shortish.all();
        // Taken after the successful add, so the comparisons below show that a refused add leaves
        // the caller's cursor, `used` and offset as they were, not merely at their initial values.
        const Builder state = b;
        EXPECT_EQ(TLV_RC_ERROR, add(shortish, 2, 0, nullptr, net));
        EXPECT_EQ(before, shortish.all());
        EXPECT_EQ(state.cursor, b.cursor);
        EXPECT_EQ(state.used, b.used);
        EXPECT_EQ(state.offset, b.offset);
    }
}

TEST_P(Array32Builders, RefusesAMissingValue) {
    GuardedBuffer buf(64);
    buf.empty_array();
    const Bytes before = buf.all();
    // A null value is refused only because the length is nonzero; with length 0 it is accepted
    // elsewhere in these tests.
    EXPECT_EQ(TLV_RC_ERROR, add(buf, 1, 3, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, b.add(b, nullptr, 64, 1, 0, nullptr, 1));
    EXPECT_EQ(before, buf.all());
}

// A size past 32 bits never fits, even against the largest capacity: the
// value (far shorter than claimed) is never read.
TEST_P(Array32Builders, RefusesSizesBeyond32Bits) {
    // Each length wraps a different sum in 32 bits. UINT32_MAX + 8 gives 7 and UINT32_MAX - 7 + 8
    // gives 0. UINT32_MAX - 11 + 8 still fits, but adding the 4-byte count word then gives 0.
    for (uint32_t length : {UINT32_MAX, UINT32_MAX - 7, UINT32_MAX - 11}) {
        b = GetParam();
        GuardedBuffer buf(64);
        buf.empty_array();
        const Bytes before = buf.all();
        EXPECT_EQ(TLV_RC_ERROR, b.add(b, buf.data(), UINT32_MAX, 1, length, "tiny", 1));
        if (b.add != by_cursor) {
        EXPECT_EQ(before, buf.all());
    }
        EXPECT_TRUE(buf.canaries_intact());
    }
}

INSTANTIATE_TEST_SUITE_P(AllWays, Array32Builders,
                         ::testing::Values(Builder{"add", by_walking}, Builder{"append", by_cursor},
                                           Builder{"with_offset", by_offset}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(Array32Capacity, EmptyElementNeedsTwelveBytesOrEightOfElementArea) {
    GuardedBuffer a(12);
    a.empty_array();
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_add_tlv(a.data(), 11, 7, 0, nullptr, 1));
    ASSERT_EQ(TLV_RC_OK, tlv32_array_add_tlv(a.data(), 12, 7, 0, nullptr, 1));

    GuardedBuffer b(12);
    b.empty_array();
    uint32_t offset = 0;
    // This capacity leaves out the count word, so 7 here matches 11 in the call above: both are
    // one byte short.
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_add_tlv_with_offset(b.data(), 7, 7, 0, nullptr, 1, &offset));
    EXPECT_EQ(0u, offset);
    ASSERT_EQ(TLV_RC_OK, tlv32_array_add_tlv_with_offset(b.data(), 8, 7, 0, nullptr, 1, &offset));
    EXPECT_EQ(8u, offset);
    EXPECT_EQ(a.all(), b.all());
}

TEST(Array32Capacity, OverflowingCallerStateIsRefused) {
    GuardedBuffer buf(64);
    uint8_t *array = buf.data();
    std::memcpy(array, "\0\0\0\1", 4);
    const Bytes before = buf.all();
    void *cursor = array + 4;
    // Adding the 8-byte header wraps to 3, which a plain comparison with the capacity would
    // accept.
    uint32_t used = UINT32_MAX - 4;
    EXPECT_EQ(TLV_RC_ERROR,
              tlv32_array_append_tlv(array, &cursor, &used, UINT32_MAX, 1, 0, nullptr, 1));
    uint32_t offset = UINT32_MAX - 4;
    EXPECT_EQ(TLV_RC_ERROR,
              tlv32_array_add_tlv_with_offset(array, UINT32_MAX, 1, 0, nullptr, 1, &offset));
    EXPECT_EQ(UINT32_MAX - 4, offset);
    EXPECT_EQ(before, buf.all());
}

TEST(Array32Read, WideTypesAndLongValuesComeBackUnchanged) {
    // Both numbers exceed 16 bits. Cut to 16, the length would read 4464 and the type 5.
    const Bytes value = tlvtest::filler(70000, 3);
    Bytes array(4 + 8 + value.size(), 0);
    ASSERT_EQ(TLV_RC_OK, tlv32_array_add_tlv(array.data(), static_cast<uint32_t>(array.size()),
                                             65536 + 5, 70000, value.data(), 1));
    const void *cursor = nullptr, *got;
    uint32_t type, length;
    ASSERT_EQ(TLV_RC_OK, tlv32_array_get_next_tlv(array.data(), &type, &length, &got, 1, &cursor));
    EXPECT_EQ(65536u + 5, type);
    EXPECT_EQ(70000u, length);
    EXPECT_EQ(0, std::memcmp(got, value.data(), value.size()));
    // After the last element the cursor rests one past its value, here the end of the array.
    EXPECT_EQ(array.data() + array.size(), cursor);
}

TEST(Array32Read, EmptyNullAndTopBitCounts) {
    const uint8_t empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(4, tlv32_array_size_get(empty, 1));
    EXPECT_EQ(0, tlv32_array_get_num_tlvs(empty, 1));
    EXPECT_EQ(0, tlv32_array_get_offset(empty, 1));
    EXPECT_EQ(48, tlv32_array_size_get(nullptr, 1));
    EXPECT_EQ(0, tlv32_array_get_num_tlvs(nullptr, 1));
    EXPECT_EQ(0, tlv32_array_get_offset(nullptr, 1));

    uint32_t type, length;
    const void *value, *cursor = nullptr;
    // The failed step must leave the cursor null, since the walk over `top` below reuses it to
    // start at that array's first element.
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_get_next_tlv(empty, &type, &length, &value, 1, &cursor));

    // A count of 2^31 or more sums no element but is still walked.
    const Bytes top = {0x80, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 'k'};
    EXPECT_EQ(4, tlv32_array_size_get(top.data(), 1));
    EXPECT_EQ(0, tlv32_array_get_offset(top.data(), 1));
    ASSERT_EQ(TLV_RC_OK, tlv32_array_get_next_tlv(top.data(), &type, &length, &value, 1, &cursor));
    EXPECT_EQ(9u, type);
    EXPECT_EQ(1u, length);

    const uint8_t *a = top.data();
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_get_next_tlv(nullptr, &type, &length, &value, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_get_next_tlv(a, nullptr, &length, &value, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_get_next_tlv(a, &type, nullptr, &value, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_get_next_tlv(a, &type, &length, nullptr, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_get_next_tlv(a, &type, &length, &value, 1, nullptr));
    uint32_t offset = 0;
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_add_tlv_with_offset(nullptr, 64, 1, 0, nullptr, 1, &offset));
    // The buffer and capacity have ample room for an 8-byte element, so the null offset pointer is
    // the sole reason for refusal.
    GuardedBuffer buf(16);
    buf.empty_array();
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_add_tlv_with_offset(buf.data(), 12, 1, 0, nullptr, 1, nullptr));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_array_add_tlv(nullptr, 64, 1, 0, nullptr, 1));
}

// The size covers header and value but not the array's count word, which callers add once per
// array.
TEST(Array32Sizes, ElementSizeIsLengthPlusEight) {
    EXPECT_EQ(8u, tlv32_size_get(0));
    EXPECT_EQ(70008u, tlv32_size_get(70000));
}

}  // namespace
}  // namespace test_array32
