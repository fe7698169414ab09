// SPDX-License-Identifier: MIT
// The 16-bit TLV array and the optim record.
#include <gtest/gtest.h>
#include <tlv/array16.h>

#include <string>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"

using tlvtest::Bytes;
using tlvtest::GuardedBuffer;
using tlvtest::host_order;

namespace test_array16 {
namespace {

const uint8_t kAB[] = {0xAA, 0xBB};

// The three ways of adding an element, behind one signature so that the
// shared rules (bytes, capacity, refusals) are checked for each of them.
// `record` is the caller's buffer: the array itself, or for the optim record
// the write offset followed by the array.
struct Builder {
    // Used as the suffix of the generated test names and, through PrintTo, in failure messages.
    const char *name;
    size_t prefix;  // bytes before the array's count word
    // Takes its own Builder as the first argument because appending keeps state between calls; the
    // other two ways ignore it.
    int32_t (*add)(Builder &self, uint8_t *record, uint32_t capacity, uint16_t type,
                   uint16_t length, const void *value, uint8_t net);
    // Append state for one buffer. Null and 0 are good enough to begin with, since the first
    // append to an empty array resets both; a Builder that has been used must not be carried over
    // to another buffer.
    void *cursor = nullptr;
    int32_t used = 0;
};

// Passes no state, so the place to write has to come from the array itself.
int32_t by_walking(Builder &, uint8_t *record, uint32_t capacity, uint16_t type, uint16_t length,
                   const void *value, uint8_t net) {
    return tlv_array_add_tlv(record, static_cast<int32_t>(capacity), type, length, value, net);
}

// Hands over the state held in the Builder, so successive adds to one array must go through the
// same Builder object.
int32_t by_cursor(Builder &self, uint8_t *record, uint32_t capacity, uint16_t type,
                  uint16_t length, const void *value, uint8_t net) {
    return tlv_array_append_tlv(record, &self.cursor, &self.used, static_cast<int32_t>(capacity),
                                type, length, value, net);
}

// The capacity covers the whole record, including the 4-byte write offset. That is why the tests
// ask for prefix + n bytes.
int32_t by_optim(Builder &, uint8_t *record, uint32_t capacity, uint16_t type, uint16_t length,
                 const void *value, uint8_t net) {
    return tlv_array_optim_add_tlv(record, capacity, type, length, value, net);
}

// GoogleTest finds this by argument-dependent lookup; without it the parameter would be printed as
// raw bytes.
void PrintTo(const Builder &builder, std::ostream *os) { *os << builder.name; }

class Array16Builders : public ::testing::TestWithParam<Builder> {
protected:
    // A guarded buffer holding an empty array (or empty optim record) of
    // `capacity` bytes counted as the builder counts them.
    GuardedBuffer fresh(size_t capacity) {
        GuardedBuffer buf(capacity);
        // Clears 4 bytes for a plain array and 8 for the optim record, whose zero write offset
        // marks it as new. The rest keeps its fill, so stray writes show up in comparisons.
        std::memset(buf.data(), 0, GetParam().prefix + 4);
        return buf;
    }
    // Works through the fixture's b, whose append state then belongs to this buffer. A test that
    // turns to a new buffer has to reset b from GetParam() first.
    int32_t add(GuardedBuffer &buf, uint16_t type, uint16_t length, const void *value,
                uint8_t net) {
        return b.add(b, buf.data(), static_cast<uint32_t>(buf.capacity()), type, length, value,
                     net);
    }
    // Skips the write offset of the optim record, so the same expected bytes serve the three
    // builders.
    const uint8_t *array(const GuardedBuffer &buf) const { return buf.data() + b.prefix; }
    Bytes array_bytes(const GuardedBuffer &buf, size_t n) const {
        return Bytes(array(buf), array(buf) + n);
    }
    // A copy of the parameter, so the append state changed by one test does not reach another.
    Builder b = GetParam();
};

// Count word, header and two value bytes: 4 + 4 + 2 = 10, so the buffer has no byte to spare.
TEST_P(Array16Builders, WritesTheExampleBytesInBothOrders) {
    GuardedBuffer net = fresh(b.prefix + 10);
    ASSERT_EQ(TLV_RC_OK, add(net, 5, 2, kAB, 1));
    EXPECT_EQ(Bytes({0, 0, 0, 1, 0, 5, 0, 2, 0xAA, 0xBB}), array_bytes(net, 10));

    // Drops the append state that still points into the first buffer.
    b = GetParam();
    GuardedBuffer host = fresh(b.prefix + 10);
    ASSERT_EQ(TLV_RC_OK, add(host, 5, 2, kAB, 0));
    EXPECT_EQ(host_order(Bytes{0, 0, 0, 1, 0, 5, 0, 2, 0xAA, 0xBB},
                         Bytes{1, 0, 0, 0, 5, 0, 2, 0, 0xAA, 0xBB}),
              array_bytes(host, 10));
    EXPECT_TRUE(net.canaries_intact());
    EXPECT_TRUE(host.canaries_intact());
}

TEST_P(Array16Builders, AnyNonzeroNetOrderMeansNetworkOrder) {
    GuardedBuffer one = fresh(b.prefix + 10);
    // The second buffer gets its own Builder, because the state in b belongs to the first one.
    Builder other = GetParam();
    GuardedBuffer ff = fresh(b.prefix + 10);
    ASSERT_EQ(TLV_RC_OK, add(one, 5, 2, kAB, 0x01));
    ASSERT_EQ(TLV_RC_OK, other.add(other, ff.data(), static_cast<uint32_t>(ff.capacity()), 5, 2,
                                   kAB, 0xFF));
    EXPECT_EQ(one.all(), ff.all());
}

TEST_P(Array16Builders, ExactFitSucceedsAndOneByteShortChangesNothing) {
    for (uint8_t net : {0, 1}) {
        b = GetParam();
        // Two elements of 7 and 4 bytes: 4 + 7 + 4 = 15 bytes of array.
        GuardedBuffer exact = fresh(b.prefix + 15);
        ASSERT_EQ(TLV_RC_OK, add(exact, 1, 3, "xyz", net));
        ASSERT_EQ(TLV_RC_OK, add(exact, 2, 0, nullptr, net));
        EXPECT_EQ(2, tlv_array_get_num_tlvs(array(exact), net));
        EXPECT_EQ(15, tlv_array_size_get(array(exact), net));
        EXPECT_TRUE(exact.canaries_intact());

        b = GetParam();
        // After the first element 4 + 7 = 11 bytes are in use; the empty one needs 4 more, and 15
        // exceeds 14.
        GuardedBuffer shortish = fresh(b.prefix + 14);
        ASSERT_EQ(TLV_RC_OK, add(shortish, 1, 3, "xyz", net));
        const Bytes before = shortish.all();
        // On an array that already has elements, a refused append must leave the caller's state
        // alone, so that a retry with a smaller element continues at the right place. For the
        // other two builders these fields keep their initial values.
        const void *cursor = b.cursor;
        const int32_t used = b.used;
        EXPECT_EQ(TLV_RC_ERROR, add(shortish, 2, 0, nullptr, net));
        EXPECT_EQ(before, shortish.all());
        EXPECT_EQ(cursor, b.cursor);
        EXPECT_EQ(used, b.used);
    }
}

// An element without a value still costs its header. Four bytes are used up by the count word, so
// it takes eight to hold one.
TEST_P(Array16Builders, EmptyElementNeedsFourBytes) {
    GuardedBuffer four = fresh(b.prefix + 4);
    EXPECT_EQ(TLV_RC_ERROR, add(four, 9, 0, nullptr, 1));
    EXPECT_EQ(0, tlv_array_get_num_tlvs(array(four), 1));

    b = GetParam();
    GuardedBuffer eight = fresh(b.prefix + 8);
    ASSERT_EQ(TLV_RC_OK, add(eight, 9, 0, nullptr, 1));
    EXPECT_EQ(Bytes({0, 0, 0, 1, 0, 9, 0, 0}), array_bytes(eight, 8));
    EXPECT_TRUE(eight.canaries_intact());
}

// Lengths 65532..65535 have no 16-bit element size: they are refused
// whatever the capacity, and nothing is written for them.
TEST_P(Array16Builders, RefusesLengthsWithoutAnElementSize) {
    static const Bytes big(65535, 0x5A);
    // The element size includes the 4-byte header: 65532 + 4 = 65536 no longer fits in 16 bits,
    // while 65531 + 4 = 65535 just does.
    for (uint32_t length : {65532u, 65533u, 65534u, 65535u}) {
        b = GetParam();
        GuardedBuffer buf = fresh(b.prefix + 70000);
        // The array gets an element first because a new optim record may have its write offset
        // stored even by a refused add, and that would upset the comparison of the whole buffer.
        ASSERT_EQ(TLV_RC_OK, add(buf, 1, 1, "a", 1));
        const Bytes before = buf.all();
        EXPECT_EQ(TLV_RC_ERROR, add(buf, 2, static_cast<uint16_t>(length), big.data(), 1))
            << "length " << length;
        EXPECT_EQ(before, buf.all());
    }
    // The longest value the layout can describe is accepted.
    b = GetParam();
    GuardedBuffer buf = fresh(b.prefix + 4 + 65535);
    ASSERT_EQ(TLV_RC_OK, add(buf, 2, 65531, big.data(), 1));
    EXPECT_EQ(4 + 65535, tlv_array_size_get(array(buf), 1));
    EXPECT_TRUE(buf.canaries_intact());
}

TEST_P(Array16Builders, RefusesAMissingValue) {
    GuardedBuffer buf = fresh(b.prefix + 64);
    // With a zero offset, a refused optim add could store the initial one itself and the buffer
    // would differ from the copy taken next.
    if (b.prefix != 0) buf.data()[0] = 8;  // a write offset already in place
    const Bytes before = buf.all();
    // A null value is refused when the length is not zero; with length 0 the other tests pass null
    // and succeed.
    EXPECT_EQ(TLV_RC_ERROR, add(buf, 1, 3, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, b.add(b, nullptr, 64, 1, 0, nullptr, 1));
    if (b.add != by_cursor) {
        EXPECT_EQ(before, buf.all());
    }
}

// The lambda turns each name into the test suffix, so names must be unique and made of letters,
// digits or underscores. The number after the name is the prefix: 4 for the optim record, whose
// write offset precedes the array.
INSTANTIATE_TEST_SUITE_P(AllWays, Array16Builders,
                         ::testing::Values(Builder{"add", 0, by_walking},
                                           Builder{"append", 0, by_cursor},
                                           Builder{"optim", 4, by_optim}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// ---- reading ---------------------------------------------------------------

// Type 1 "abc", type 2 empty, type 1 "z", in network order.
const Bytes kThree = {0, 0, 0, 3, 0, 1, 0, 3, 'a', 'b', 'c', 0, 2, 0, 0, 0, 1, 0, 1, 'z'};

// The three elements take 7, 4 and 5 bytes, so the array is 4 + 16 = 20 bytes. Starting from a
// null cursor, the first value lies at 8 and the cursor moves to 8 + 3 = 11; there is no padding
// in this layout. After the last element the cursor rests on the end of the array.
TEST(Array16Read, WalksSizesAndCounts) {
    EXPECT_EQ(20, tlv_array_size_get(kThree.data(), 1));
    EXPECT_EQ(3, tlv_array_get_num_tlvs(kThree.data(), 1));

    const void *cursor = nullptr;
    uint16_t type, length;
    const void *value;
    ASSERT_EQ(TLV_RC_OK, tlv_array_get_next_tlv(kThree.data(), &type, &length, &value, 1, &cursor));
    EXPECT_EQ(1, type);
    EXPECT_EQ(3, length);
    EXPECT_EQ(kThree.data() + 8, value);
    EXPECT_EQ(kThree.data() + 11, cursor);
    ASSERT_EQ(TLV_RC_OK, tlv_array_get_next_tlv(kThree.data(), &type, &length, &value, 1, &cursor));
    EXPECT_EQ(2, type);
    EXPECT_EQ(0, length);
    EXPECT_EQ(value, cursor);  // an empty value points at the next element
    ASSERT_EQ(TLV_RC_OK, tlv_array_get_next_tlv(kThree.data(), &type, &length, &value, 1, &cursor));
    EXPECT_EQ(1, type);
    EXPECT_EQ('z', *static_cast<const uint8_t *>(value));
    EXPECT_EQ(kThree.data() + kThree.size(), cursor);
}

TEST(Array16Read, FindReturnsTheFirstMatchOrClearedOutputs) {
    uint16_t length = 99;
    // Any non-null pointer would do here; it makes a cleared output distinguishable from an
    // untouched one.
    const void *value = &length;
    ASSERT_EQ(TLV_RC_OK, tlv_array_find_tlv(kThree.data(), 1, &length, &value, 1));
    EXPECT_EQ(kThree.data() + 8, value);
    EXPECT_EQ(3, length);

    ASSERT_EQ(TLV_RC_OK, tlv_array_find_tlv(kThree.data(), 2, &length, &value, 1));
    // An element that exists but is empty has a non-null value with length 0, so the pointer, not
    // the length, answers whether the type was found.
    EXPECT_NE(nullptr, value);
    EXPECT_EQ(0, length);

    // Searching a null array behaves like searching one without a match: success with cleared
    // outputs. The walk below differs and refuses a null array.
    for (const void *array : {static_cast<const void *>(kThree.data()), static_cast<const void *>(nullptr)}) {
        length = 99;
        value = &length;
        ASSERT_EQ(TLV_RC_OK, tlv_array_find_tlv(array, 7, &length, &value, 1));
        EXPECT_EQ(nullptr, value);
        EXPECT_EQ(0, length);
    }
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_find_tlv(kThree.data(), 1, nullptr, &value, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_find_tlv(kThree.data(), 1, &length, nullptr, 1));
}

TEST(Array16Read, EmptyAndNullArrays) {
    const uint8_t empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(4, tlv_array_size_get(empty, 1));
    EXPECT_EQ(0, tlv_array_get_num_tlvs(empty, 1));
    EXPECT_EQ(48, tlv_array_size_get(nullptr, 1));
    EXPECT_EQ(0, tlv_array_get_num_tlvs(nullptr, 1));

    uint16_t type, length;
    const void *value, *cursor = nullptr;
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_get_next_tlv(empty, &type, &length, &value, 1, &cursor));
    // The refused call leaves the cursor null, so it does not look like a walk in progress.
    EXPECT_EQ(nullptr, cursor);
    const uint8_t *a = kThree.data();
    // These calls null one argument at a time. The array has elements to return, so the null is
    // what causes the refusal.
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_get_next_tlv(nullptr, &type, &length, &value, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_get_next_tlv(a, nullptr, &length, &value, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_get_next_tlv(a, &type, nullptr, &value, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_get_next_tlv(a, &type, &length, nullptr, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_get_next_tlv(a, &type, &length, &value, 1, nullptr));
}

TEST(Array16Read, TopBitCountActsAsNegative) {
    Bytes array = kThree;
    // The count becomes 0x80000003, which is negative as a signed 32-bit number. The size then
    // covers just the count word, and the walk refuses to start.
    array[0] = 0x80;
    EXPECT_EQ(4, tlv_array_size_get(array.data(), 1));
    uint16_t type, length;
    const void *value, *cursor = nullptr;
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_get_next_tlv(array.data(), &type, &length, &value, 1, &cursor));
    value = &length;
    length = 5;
    // Here the search reports an error, unlike a plain miss, but still clears its outputs, so a
    // caller that looks only at the pointer sees nothing found.
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_find_tlv(array.data(), 1, &length, &value, 1));
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(0, length);
}

TEST(Array16Read, ReadingInTheOtherOrderSwapsHeaderNumbers) {
    // One element, type 0x0102, length 1, written in network order and read
    // in host order: swapped numbers on a little-endian host, the same
    // numbers on a big-endian one.
    const Bytes net = {0, 0, 0, 1, 0x01, 0x02, 0, 1, 'q'};
    // The count bytes 0, 0, 0, 1 read as 0x01000000 on a little-endian host.
    EXPECT_EQ(host_order(1, 0x01000000), tlv_array_get_num_tlvs(net.data(), 0));
    // The same with the count 1 in host order.
    const Bytes one = host_order(net, Bytes{1, 0, 0, 0, 0x01, 0x02, 0, 1, 'q'});
    const void *cursor = nullptr, *value;
    uint16_t type, length;
    ASSERT_EQ(TLV_RC_OK, tlv_array_get_next_tlv(one.data(), &type, &length, &value, 0, &cursor));
    EXPECT_EQ(host_order(0x0102, 0x0201), type);
    // The swapped length claims 256 bytes where one is present. The test therefore compares the
    // numbers and does not touch the value or the cursor.
    EXPECT_EQ(host_order(0x0001, 0x0100), length);
}

// ---- append state ------------------------------------------------------------

TEST(Array16Append, EmptyArrayRestartsTheCallersState) {
    GuardedBuffer buf(64);
    buf.empty_array();
    void *cursor = buf.data() + 40;  // stale state from some other array
    int32_t used = 1234;
    ASSERT_EQ(TLV_RC_OK, tlv_array_append_tlv(buf.data(), &cursor, &used, 64, 1, 1, "a", 1));
    EXPECT_EQ(buf.data() + 9, cursor);
    ASSERT_EQ(TLV_RC_OK, tlv_array_append_tlv(buf.data(), &cursor, &used, 64, 2, 2, "bc", 1));
    ASSERT_EQ(TLV_RC_OK, tlv_array_append_tlv(buf.data(), &cursor, &used, 64, 3, 0, nullptr, 1));
    // The running total must match the size found from the array itself: 4 + 5 + 6 + 4 = 19.
    EXPECT_EQ(tlv_array_size_get(buf.data(), 1), used);
    EXPECT_EQ(Bytes({0, 0, 0, 3, 0, 1, 0, 1, 'a', 0, 2, 0, 2, 'b', 'c', 0, 3, 0, 0}), buf.head(19));
}

// The state is reset before the capacity is checked, so it ends up describing the empty array, 4
// bytes in use, even though nothing was added. On a non-empty array a refusal changes no state.
TEST(Array16Append, RestartStandsWhenTheAppendIsRefused) {
    GuardedBuffer buf(4);
    buf.empty_array();
    void *cursor = nullptr;
    int32_t used = 77;
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_append_tlv(buf.data(), &cursor, &used, 4, 1, 0, nullptr, 1));
    EXPECT_EQ(4, used);
    EXPECT_EQ(buf.data() + 4, cursor);
    EXPECT_EQ(Bytes({0, 0, 0, 0}), buf.head(4));
    EXPECT_TRUE(buf.canaries_intact());
}

// With a count of 1 there is no reset, and a null cursor is not replaced by a search for the end
// of the array. The capacity would do, 8 + 4 = 12, so the refusal is due to the missing state.
TEST(Array16Append, RefusesNullStateOnANonEmptyArray) {
    Bytes array = {0, 0, 0, 1, 0, 1, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    const Bytes before = array;
    void *cursor = nullptr;
    int32_t used = 8;
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_append_tlv(array.data(), &cursor, &used, 12, 2, 0, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_append_tlv(array.data(), nullptr, &used, 12, 2, 0, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_append_tlv(array.data(), &cursor, nullptr, 12, 2, 0, nullptr, 1));
    EXPECT_EQ(before, array);
}

// ---- optim record --------------------------------------------------------------

TEST(Array16Optim, EightZeroBytesAreAnEmptyRecord) {
    GuardedBuffer buf(64);
    std::memset(buf.data(), 0, 8);
    // The stored offset is still zero, but it is reported as 8, the write offset plus the count
    // word, which is where the first element goes.
    EXPECT_EQ(8, tlv_array_optim_get_offset(buf.data()));
    ASSERT_EQ(TLV_RC_OK, tlv_array_optim_add_tlv(buf.data(), 64, 4, 3, "xyz", 1));
    // The first element takes 4 + 3 = 7 bytes, so the offset moves from 8 to 15.
    EXPECT_EQ(15, tlv_array_optim_get_offset(buf.data()));
    EXPECT_EQ(1, tlv_array_get_num_tlvs(buf.data() + 4, 1));
    ASSERT_EQ(TLV_RC_OK, tlv_array_optim_add_tlv(buf.data(), 64, 5, 1, "w", 1));
    // write_offset = 8 + the element sizes; bytes 4 on are a plain array.
    EXPECT_EQ(20, tlv_array_optim_get_offset(buf.data()));
    // The offset counts from the start of the record and the array size from byte 4, so the size
    // is 20 - 4 = 16.
    EXPECT_EQ(16, tlv_array_size_get(buf.data() + 4, 1));
    EXPECT_EQ(48, tlv_array_optim_get_offset(nullptr));
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_optim_add_tlv(nullptr, 64, 4, 0, nullptr, 1));
}

// Eight bytes are used up by the write offset and the count, so even an empty element is refused.
// The offset 8 is stored all the same, and the record still reads as empty.
TEST(Array16Optim, TheWriteOffsetIsHostOrderAndItsFirstStoreStands) {
    GuardedBuffer buf(8);
    std::memset(buf.data(), 0, 8);
    EXPECT_EQ(TLV_RC_ERROR, tlv_array_optim_add_tlv(buf.data(), 8, 4, 0, nullptr, 1));
    // The call asked for network order, but that applies to the array alone. A record passed to a
    // host of the other byte order needs its first four bytes converted, or just the array from
    // byte 4 sent.
    EXPECT_EQ(host_order(Bytes{0, 0, 0, 8}, Bytes{8, 0, 0, 0}), buf.head(4));
    EXPECT_EQ(0, tlv_array_get_num_tlvs(buf.data() + 4, 1));
    EXPECT_TRUE(buf.canaries_intact());
}

}  // namespace
}  // namespace test_array16
