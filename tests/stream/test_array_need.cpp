// SPDX-License-Identifier: MIT
// tlv_array_need: a bare 16-bit array received in pieces, "need more"
// told from "damaged".
#include <gtest/gtest.h>

#include <tlv/array16.h>

#include <arpa/inet.h>

#include <cstring>
#include <vector>

namespace test_array_need {
namespace {

using Bytes = std::vector<uint8_t>;

// A network-order array of elements with values of the given lengths.
Bytes array_of(const std::vector<uint16_t> &lengths) {
    Bytes a(4);
    const uint32_t count = htonl(static_cast<uint32_t>(lengths.size()));
    std::memcpy(a.data(), &count, 4);
    for (uint16_t length : lengths) {
        // Each element is tag 7, the length and the value, with no padding: lengths 3, 0, 40, 1
        // give 4 + 7 + 4 + 44 + 5 = 64 bytes.
        const uint16_t header[2] = {htons(7), htons(length)};
        const auto *h = reinterpret_cast<const uint8_t *>(header);
        a.insert(a.end(), h, h + 4);
        a.insert(a.end(), length, 0x5A);
    }
    return a;
}

// Overwrites two bytes in place, so at + 2 must not pass the end of the array.
void put16(Bytes &a, size_t at, uint16_t v) {
    const uint16_t n = htons(v);
    std::memcpy(a.data() + at, &n, 2);
}

// What need means depends on status: the size of the array for OK, a number of further bytes for
// TRUNCATED, the offset of the damage for ERROR.
struct Verdict {
    int32_t status;
    uint32_t need;
};

Verdict need(const Bytes &a, size_t size, uint32_t largest, uint8_t net = 1) {
    // 99 is no result the tests expect, so a need left unwritten shows up.
    Verdict v{0, 99};
    v.status = tlv_array_need(a.data(), static_cast<uint32_t>(size), net, largest, &v.need);
    return v;
}

}  // namespace

// Each prefix of a whole array needs more, never more than is missing,
// and the whole array is complete, also with bytes after it.
TEST(ArrayNeed, EveryPrefixNeedsMoreAndNeverMoreThanIsMissing) {
    for (const Bytes &a : {array_of({}), array_of({0}), array_of({3, 0, 40, 1})}) {
        for (size_t size = 0; size < a.size(); ++size) {
            // The largest size is exactly that of the array, so a limit that is only just met must
            // not count as damage.
            const Verdict v = need(a, size, static_cast<uint32_t>(a.size()));
            ASSERT_EQ(TLV_RC_TRUNCATED, v.status) << size;
            EXPECT_GE(v.need, 1u) << size;
            // A caller that waits for need bytes would otherwise wait for bytes the array does not
            // have.
            EXPECT_LE(size + v.need, a.size()) << size;
        }
        const Bytes longer = [&] { Bytes l = a; l.push_back(0xEE); return l; }();
        for (const Bytes *b : {&a, &longer}) {
            const Verdict v = need(*b, b->size(), 0);
            EXPECT_EQ(TLV_RC_OK, v.status);
            EXPECT_EQ(a.size(), v.need);
        }
    }
}

// The elements of whole start at 4, 11, 15 and 59, and damage is placed at the element where the
// limit breaks, or at 0 for the count. With the count at 5 and a largest of 64, the third element
// ends at 59 and two more headers make 67, hence ERROR at 15. With its length at 200 and a largest
// of 300, that element ends at 219 and the fourth header at 223, so 223 - 64 = 159 bytes are
// needed.
TEST(ArrayNeed, TellsDamageWhereTheArrayCannotFitTheLargest) {
    const Bytes whole = array_of({3, 0, 40, 1});  // 64 bytes
    Bytes bumped = whole;                          // count 4 -> 5: looks like more to come
    bumped[3] = 5;
    Bytes huge_count = whole;
    huge_count[0] = 0x80;
    Bytes long_length = whole;
    put16(long_length, 4 + 7 + 2, 65532);          // second element
    Bytes past_largest = whole;
    put16(past_largest, 4 + 7 + 4 + 2, 200);       // third element: 40 -> 200
    struct {
        const char *name;
        const Bytes &bytes;
        size_t size;
        uint32_t largest;
        Verdict want;
    } cases[] = {
        {"a bumped count within the largest needs more", bumped, 64, 200, {TLV_RC_TRUNCATED, 4}},
        {"a bumped count past the largest is damaged", bumped, 64, 64, {TLV_RC_ERROR, 15}},
        {"a count whose headers alone pass the largest", whole, 4, 19, {TLV_RC_ERROR, 0}},
        {"a count of 2^31 or more", huge_count, 64, 0, {TLV_RC_ERROR, 0}},
        {"a length above 65531", long_length, 64, 0, {TLV_RC_ERROR, 11}},
        {"a length past the largest", past_largest, 64, 100, {TLV_RC_ERROR, 15}},
        {"the same length within the largest needs more", past_largest, 64, 300,
         {TLV_RC_TRUNCATED, 159}},
        {"a damaged length seen before its value arrives", past_largest, 19, 100,
         {TLV_RC_ERROR, 15}},
    };
    for (const auto &c : cases) {
        const Verdict v = need(c.bytes, c.size, c.largest);
        EXPECT_EQ(c.want.status, v.status) << c.name;
        EXPECT_EQ(c.want.need, v.need) << c.name;
    }
}

TEST(ArrayNeed, ReadsHostOrderAndRefusesBadArguments) {
    const uint8_t host[] = {1, 0, 0, 0, 7, 0, 2, 0, 0xAA};  // little-endian host order
    uint32_t n = 0;
    // On a big-endian host these bytes would not mean one element, so the check is skipped there.
    // Otherwise the value has one of its two bytes and needs one more.
    if (htonl(1) != 1) {
        EXPECT_EQ(TLV_RC_TRUNCATED, tlv_array_need(host, sizeof host, 0, 0, &n));
        EXPECT_EQ(1u, n);
    }
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_array_need(nullptr, 4, 1, 0, &n));
    // A largest of 3 cannot hold even the four count bytes.
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_array_need(host, 4, 1, 3, &n));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_array_need(host, 4, 1, 0, nullptr));
    // A null pointer is accepted with size 0, and the answer is the four count bytes.
    EXPECT_EQ(TLV_RC_TRUNCATED, tlv_array_need(nullptr, 0, 1, 0, &n));
    EXPECT_EQ(4u, n);
}

}  // namespace test_array_need
