// SPDX-License-Identifier: MIT
// The rules of one 16-bit value that the engine, the compiled codecs and
// tlvdump share: the capacity test at its edges, the bounded step over a
// damaged or cut element, and the scalar conversions in both byte orders.
#include <gtest/gtest.h>
#include <tlv/detail/wire16.h>

#include <cstring>

namespace test_wire16 {
namespace {

TEST(Wire16, FitTestsTheLongestValueAndTheCapacityAtTheirEdges) {
    struct Case {
        int64_t used, elements, length, capacity;
        bool fits;
    } const cases[] = {
        {4, 1, TLV_ARRAY16_MAX_LENGTH, 4 + 4 + TLV_ARRAY16_MAX_LENGTH, true},
        {4, 1, TLV_ARRAY16_MAX_LENGTH + 1, INT32_MAX, false},  // no 16-bit element size
        {4, 1, -1, INT32_MAX, false},
        {10, 1, 6, 20, true},   // ends at the capacity
        {10, 1, 7, 20, false},  // one byte past it
        {4, 3, 2, 22, true},
        {4, 3, 2, 21, false},
        {INT32_MAX, 1, 0, INT32_MAX, false},  // in 64 bits: no wrap past the capacity
    };
    for (const Case &c : cases)
        EXPECT_EQ(tlv_wire_fit(c.used, c.elements, c.length, c.capacity) != 0, c.fits)
            << c.used << " + " << c.elements << " x " << c.length << " in " << c.capacity;
}

TEST(Wire16, StepReadsWithinTheLimitAndStopsAtACutHeaderOrValue) {
    // One element in network order: type 5, length 3, value 1 2 3, after a
    // count word (walked: 4 bytes).
    const uint8_t element[] = {0, 5, 0, 3, 1, 2, 3};
    struct Case {
        tlv_wire_limit limit;
        int32_t rc;
        uint64_t after;
    } const cases[] = {
        {{0, 0}, TLV_RC_OK, 11},         // no limit
        {{1, 11}, TLV_RC_OK, 11},        // ends at the limit
        {{1, 10}, TLV_RC_TRUNCATED, 11}, // its value runs past it
        {{1, 7}, TLV_RC_TRUNCATED, 4},   // its header does: nothing read
        {{1, 0}, TLV_RC_TRUNCATED, 4},   // a bound of 0 is not "no limit"
    };
    for (const Case &c : cases) {
        tlv_wire_element el{0, 0, nullptr};
        uint64_t after = 0;
        EXPECT_EQ(tlv_wire_step(element, 4, c.limit, 1, &el, &after), c.rc) << c.limit.bytes;
        EXPECT_EQ(after, c.after) << c.limit.bytes;
        if (c.rc == TLV_RC_OK) {
            EXPECT_EQ(el.type, 5);
            EXPECT_EQ(el.length, 3);
            EXPECT_EQ(el.value, element + 4);
        }
    }
}

TEST(Wire16, ScalarsTravelMostSignificantByteFirstInNetworkOrder) {
    const uint8_t wire[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    struct Case {
        int size;
        uint64_t value;
    } const cases[] = {
        {1, 0x01}, {2, 0x0102}, {4, 0x01020304}, {8, 0x0102030405060708ull}};
    for (const Case &c : cases) {
        EXPECT_EQ(tlv_wire_read_scalar(wire, c.size, 1), c.value) << c.size;
        uint8_t out[8] = {0};
        tlv_wire_write_scalar(out, c.value, c.size, 1);
        EXPECT_EQ(std::memcmp(out, wire, static_cast<size_t>(c.size)), 0) << c.size;
        // Host order is the host's own, and the swap turns one into the other.
        uint8_t host[8] = {0};
        tlv_wire_write_scalar(host, c.value, c.size, 0);
        uint64_t native = 0;
        if (c.size == 1) native = host[0];
        if (c.size == 2) { uint16_t v; std::memcpy(&v, host, 2); native = v; }
        if (c.size == 4) { uint32_t v; std::memcpy(&v, host, 4); native = v; }
        if (c.size == 8) std::memcpy(&native, host, 8);
        EXPECT_EQ(native, c.value) << c.size;
        tlv_wire_swap(host, c.size);
        EXPECT_EQ(std::memcmp(host, wire, static_cast<size_t>(c.size)), 0) << c.size;
    }
}

TEST(Wire16, StoringAValueOfAnotherLengthCopiesTheShorterAndConvertsByItsOwnLength) {
    // A 2-byte network-order value 0x0102 into a 4-byte field under the
    // byte-order flag: converted as 2 bytes, the field's other bytes kept.
    const uint8_t value[2] = {0x01, 0x02};
    uint8_t field[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    tlv_wire_store_value(field, 4, value, 2, 1);
    uint16_t head;
    std::memcpy(&head, field, 2);
    EXPECT_EQ(head, 0x0102);
    EXPECT_EQ(field[2], 0xEE);
    EXPECT_EQ(field[3], 0xEE);
    // A string longer than its field keeps room - 1 bytes and a NUL.
    uint8_t name[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const uint8_t text[] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(tlv_wire_store_string(name, 4, text, 5), 3u);
    EXPECT_EQ(std::memcmp(name, "abc", 4), 0);
}

}  // namespace
}  // namespace test_wire16
