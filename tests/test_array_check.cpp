// SPDX-License-Identifier: MIT
// The array checks of the four layouts: the verdict and *end for each way an
// array can be complete, short or wrong, and the promise that an accepted
// array keeps the readers of its layout inside its bytes.
#include <gtest/gtest.h>
#include <tlv/aligned.h>
#include <tlv/array16.h>
#include <tlv/array32.h>

#include <random>
#include <string>

#include "support/layout_access.hpp"

using tlvtest::Bytes;

namespace test_array_check {
namespace {

template <class L>
class ArrayCheck : public ::testing::Test {
protected:
    void SetUp() override { L::enter(); }
    void TearDown() override { tlv32_aligned_set_legacy_mode(0); }
};

using Layouts = ::testing::Types<tlvtest::Packed16, tlvtest::Packed32, tlvtest::Aligned16,
                                 tlvtest::Aligned32, tlvtest::Aligned32Legacy>;
TYPED_TEST_SUITE(ArrayCheck, Layouts, tlvtest::LayoutName);

struct Verdict {
    int32_t status;
    uint32_t end;
};

template <class L>
Verdict check(const uint8_t *bytes, size_t size, uint8_t net) {
    uint32_t end = 0xDEADBEEF;
    const int32_t rc = L::check(bytes, static_cast<uint32_t>(size), net, &end);
    return {rc, end};
}

template <class L>
void expect_verdict(const char *what, const Bytes &bytes, size_t size, uint8_t net,
                    Verdict want) {
    // Exactly `size` bytes on the heap: a read past them is an overflow that
    // AddressSanitizer reports.
    // (An empty copy may have no address; zero bytes are read from the
    // original.)
    const Bytes exact = tlvtest::exact(bytes, size);
    const uint8_t *at = size == 0 ? bytes.data() : exact.data();
    const Verdict got = check<L>(at, size, net);
    EXPECT_EQ(want.status, got.status) << what << ", net " << int(net);
    EXPECT_EQ(want.end, got.end) << what << ", net " << int(net);
    // Without a place for the end the verdict is the same.
    EXPECT_EQ(want.status, L::check(at, static_cast<uint32_t>(size), net, nullptr)) << what;
}

// Three elements with values of 0, 1 and 5 bytes: every padding amount of the
// aligned layouts but none, and a final element with padding.
template <class L>
Bytes three_elements(uint8_t net) {
    return tlvtest::array_bytes<L>({{7, Bytes{}}, {8, Bytes{1}}, {9, Bytes{1, 2, 3, 4, 5}}}, net);
}

TYPED_TEST(ArrayCheck, CompleteArraysEndWhereTheSizeQuerySays) {
    using L = TypeParam;
    for (uint8_t net : {0, 1}) {
        const Bytes array = three_elements<L>(net);
        const uint32_t size = static_cast<uint32_t>(L::size(array.data(), net));
        ASSERT_EQ(array.size(), size);
        expect_verdict<L>("complete", array, size, net, {TLV_RC_OK, size});

        Bytes trailing = array;
        trailing.insert(trailing.end(), {0xAA, 0xBB, 0xCC});
        expect_verdict<L>("trailing bytes", trailing, trailing.size(), net, {TLV_RC_OK, size});

        const Bytes empty = tlvtest::array_bytes<L>({}, net);
        expect_verdict<L>("empty", empty, 4, net, {TLV_RC_OK, 4});
    }
}

TYPED_TEST(ArrayCheck, ShortInputIsTruncatedAtTheElementThatDoesNotFit) {
    using L = TypeParam;
    for (uint8_t net : {0, 1}) {
        const Bytes array = three_elements<L>(net);
        // Offsets of the three elements and their sizes.
        const uint32_t first = 4;
        const uint32_t second = first + L::header;
        const uint32_t third = second + tlvtest::element_size<L>(1);
        const uint32_t value_end = third + L::header + 5;  // before the padding

        for (size_t size = 0; size < 4; ++size)
            expect_verdict<L>("no count", array, size, net, {TLV_RC_TRUNCATED, 0});
        expect_verdict<L>("count only", array, 4, net, {TLV_RC_TRUNCATED, first});
        expect_verdict<L>("half a header", array, second + L::header / 2, net,
                          {TLV_RC_TRUNCATED, second});
        expect_verdict<L>("header without its value", array, second + L::header, net,
                          {TLV_RC_TRUNCATED, second});
        expect_verdict<L>("value cut short", array, value_end - 1, net,
                          {TLV_RC_TRUNCATED, third});
        if (L::align > 1)
            expect_verdict<L>("padding missing", array, value_end, net,
                              {TLV_RC_TRUNCATED, third});

        // A count above the elements present.
        Bytes more = array;
        tlvtest::store_count(more, 4, net);
        expect_verdict<L>("one element missing", more, more.size(), net,
                          {TLV_RC_TRUNCATED, static_cast<uint32_t>(array.size())});
        tlvtest::store_count(more, INT32_MAX, net);
        expect_verdict<L>("largest count", more, more.size(), net,
                          {TLV_RC_TRUNCATED, static_cast<uint32_t>(array.size())});
    }
}

TYPED_TEST(ArrayCheck, CountsOfTwoToTheThirtyFirstOrMoreAreRefused) {
    using L = TypeParam;
    for (uint8_t net : {0, 1}) {
        for (uint32_t count : {0x80000000u, 0xFFFFFFFFu}) {
            Bytes array = three_elements<L>(net);
            tlvtest::store_count(array, count, net);
            expect_verdict<L>("top-bit count", array, array.size(), net, {TLV_RC_ERROR, 0});
        }
    }
}

TYPED_TEST(ArrayCheck, NullArrayIsABadParameter) {
    using L = TypeParam;
    uint32_t end = 99;
    EXPECT_EQ(TLV_RC_BAD_PARAM, L::check(nullptr, 64, 1, &end));
    EXPECT_EQ(0u, end);
    EXPECT_EQ(TLV_RC_BAD_PARAM, L::check(nullptr, 0, 0, nullptr));
}

// A single element whose header claims `length`, with `present` value bytes
// after it.
template <class L>
Bytes claiming(uint32_t length, size_t present, uint8_t net) {
    Bytes array = tlvtest::array_bytes<L>({}, net);
    tlvtest::store_count(array, 1, net);
    const Bytes head = L::header_bytes(1, length, net);
    array.insert(array.end(), head.begin(), head.end());
    array.resize(array.size() + present, 0x5A);
    return array;
}

struct LengthCase {
    uint32_t length;
    int32_t status;  // with every byte the length asks for present when small
};

// Lengths at the edge of what each layout represents.  The 16-bit lengths
// come with all their value bytes, so a refusal is not a truncation; the
// 32-bit ones cannot, and show that the refusal comes first.
template <class L>
std::vector<LengthCase> edge_lengths();

template <>
std::vector<LengthCase> edge_lengths<tlvtest::Packed16>() {
    return {{65531, TLV_RC_OK}, {65532, TLV_RC_ERROR}, {65535, TLV_RC_ERROR}};
}
template <>
std::vector<LengthCase> edge_lengths<tlvtest::Aligned16>() {
    return {{65528, TLV_RC_OK}, {65529, TLV_RC_ERROR}, {65532, TLV_RC_ERROR}, {65535, TLV_RC_ERROR}};
}
// 4 + 8 + length must stay at most 2^31 - 1, the largest size the signed size
// query returns.
template <>
std::vector<LengthCase> edge_lengths<tlvtest::Packed32>() {
    return {{0x7FFFFFF3u, TLV_RC_TRUNCATED}, {0x7FFFFFF4u, TLV_RC_ERROR},
            {UINT32_MAX - 8, TLV_RC_ERROR}, {UINT32_MAX, TLV_RC_ERROR}};
}
// The same with the length rounded up to 4: 0x7FFFFFF0 pads to itself,
// 0x7FFFFFF1 to 0x7FFFFFF4.
template <>
std::vector<LengthCase> edge_lengths<tlvtest::Aligned32>() {
    return {{0x7FFFFFF0u, TLV_RC_TRUNCATED}, {0x7FFFFFF1u, TLV_RC_ERROR},
            {UINT32_MAX - 11, TLV_RC_ERROR}, {UINT32_MAX, TLV_RC_ERROR}};
}
// In the legacy form with network order a length holds 16 bits: all of them
// are representable, the largest included.
template <>
std::vector<LengthCase> edge_lengths<tlvtest::Aligned32Legacy>() {
    return {{65535, TLV_RC_OK}};
}

TYPED_TEST(ArrayCheck, LengthsTheLayoutCannotRepresentAreRefused) {
    using L = TypeParam;
    for (uint8_t net : {0, 1}) {
        for (const LengthCase &c : edge_lengths<L>()) {
            const size_t present = c.length <= 0xFFFF ? c.length + 3 : 16;
            const Bytes array = claiming<L>(c.length, present, net);
            const uint32_t end =
                c.status == TLV_RC_OK ? 4 + tlvtest::element_size<L>(c.length) : 4;
            const std::string what = "length " + std::to_string(c.length);
            expect_verdict<L>(what.c_str(), array, array.size(), net, {c.status, end});
            if (c.status == TLV_RC_OK) {
                EXPECT_EQ(int32_t(end), L::size(array.data(), net)) << what;
            }
        }
    }
}

// The 32-bit aligned check reads the headers as the walk does under the
// process-wide mode.
TEST(ArrayCheckLegacy, FollowsTheModeInNetworkOrderOnly) {
    // Type 1 and three value bytes in the legacy form, with junk in the two
    // ignored bytes of each slot.
    const Bytes legacy = {0, 0, 0, 1, 0, 1, 0xDE, 0xAD, 0, 3, 0xBE, 0xEF, 'x', 'y', 'z', 0};
    uint32_t end = 0;

    tlv32_aligned_set_legacy_mode(1);
    EXPECT_EQ(TLV_RC_OK, tlv32_aligned_array_check(legacy.data(), 16, 1, &end));
    EXPECT_EQ(16u, end);
    // Read in the normal form the length is 0x0003BEEF.
    tlv32_aligned_set_legacy_mode(0);
    EXPECT_EQ(TLV_RC_TRUNCATED, tlv32_aligned_array_check(legacy.data(), 16, 1, &end));
    EXPECT_EQ(4u, end);

    // Host order ignores the mode: the same normal-form array passes both ways.
    Bytes host(16, 0);
    ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_add_tlv(host.data(), 16, 1, 3, "xyz", 0));
    for (uint8_t mode : {0, 1}) {
        tlv32_aligned_set_legacy_mode(mode);
        EXPECT_EQ(TLV_RC_OK, tlv32_aligned_array_check(host.data(), 16, 0, &end));
        EXPECT_EQ(16u, end);
    }
    tlv32_aligned_set_legacy_mode(0);
}

TEST(StatusName, NamesEveryCodeAndNothingElse) {
    const std::pair<int32_t, const char *> names[] = {
        {TLV_RC_OK, "TLV_RC_OK"},
        {TLV_RC_NO_MEMORY, "TLV_RC_NO_MEMORY"},
        {TLV_RC_ERROR, "TLV_RC_ERROR"},
        {TLV_RC_NOT_FOUND, "TLV_RC_NOT_FOUND"},
        {TLV_RC_TRUNCATED, "TLV_RC_TRUNCATED"},
        {TLV_RC_BAD_PARAM, "TLV_RC_BAD_PARAM"},
        {TLV_RC_ARRAY_FULL, "TLV_RC_ARRAY_FULL"},
        {TLV_RC_UNKNOWN_TYPE, "TLV_RC_UNKNOWN_TYPE"},
    };
    for (const auto &n : names) EXPECT_STREQ(n.second, tlv_status_name(n.first));
    for (int32_t other : {-1, 2, 47, 49, 70, 75, 108, 110, INT32_MIN, INT32_MAX})
        EXPECT_STREQ("unknown", tlv_status_name(other)) << other;
}

}  // namespace
}  // namespace test_array_check
