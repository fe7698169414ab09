// SPDX-License-Identifier: MIT
// Properties of the array checks over many arrays: what the library builds
// passes, with *end equal to the size query, and no strict prefix of it does;
// and bytes that pass keep the count, size, walk and search of their layout
// inside them.  The bytes are heap copies of exactly the checked size, so
// under AddressSanitizer any read past them fails the test as well.
#include <gtest/gtest.h>

#include <random>

#include "support/layout_access.hpp"

using tlvtest::Bytes;

namespace test_checked_arrays {
namespace {

template <class L>
class CheckedArrays : public ::testing::Test {
protected:
    void SetUp() override { L::enter(); }
    void TearDown() override { tlv32_aligned_set_legacy_mode(0); }
};

using Layouts = ::testing::Types<tlvtest::Packed16, tlvtest::Packed32, tlvtest::Aligned16,
                                 tlvtest::Aligned32, tlvtest::Aligned32Legacy>;
TYPED_TEST_SUITE(CheckedArrays, Layouts, tlvtest::LayoutName);

// An array of up to 12 elements built with the layout's own add: random
// types, mostly short values and now and then a long one.
template <class L>
Bytes built(std::mt19937 &rng, uint8_t net) {
    std::uniform_int_distribution<uint32_t> count(0, 12), type(0, 0xFFFF), shortlen(0, 17),
        longlen(0, 700), pick(0, 9);
    const uint32_t n = count(rng);
    uint32_t capacity = 4;
    std::vector<uint32_t> lengths;
    for (uint32_t i = 0; i < n; ++i) {
        lengths.push_back(pick(rng) == 0 ? longlen(rng) : shortlen(rng));
        capacity += tlvtest::element_size<L>(lengths.back());
    }
    Bytes array(capacity, 0);
    for (uint32_t length : lengths) {
        const Bytes value = tlvtest::filler(length, static_cast<uint8_t>(length));
        EXPECT_EQ(TLV_RC_OK, L::add(array.data(), capacity, type(rng), length, value.data(), net));
    }
    return array;
}

TYPED_TEST(CheckedArrays, LibraryBuiltArraysPassAndTheirPrefixesDoNot) {
    using L = TypeParam;
    std::mt19937 rng(20261223);
    for (int round = 0; round < 60; ++round) {
        const uint8_t net = round % 2 ? 0xFF : 0;
        const Bytes array = built<L>(rng, net);
        const int32_t size = L::size(array.data(), net);
        ASSERT_EQ(array.size(), static_cast<size_t>(size));

        uint32_t end = 0;
        const Bytes whole = tlvtest::exact(array, array.size());
        ASSERT_EQ(TLV_RC_OK, L::check(whole.data(), static_cast<uint32_t>(size), net, &end));
        EXPECT_EQ(static_cast<uint32_t>(size), end);

        for (size_t prefix = 0; prefix < array.size(); ++prefix) {
            const Bytes part = tlvtest::exact(array, prefix);
            const uint8_t *at = prefix == 0 ? array.data() : part.data();  // never NULL
            EXPECT_EQ(TLV_RC_TRUNCATED, L::check(at, static_cast<uint32_t>(prefix), net, &end))
                << "prefix of " << prefix << " bytes out of " << size;
            EXPECT_LE(end, prefix);
        }
    }
}

// Walks, counts, sizes and searches an accepted array; every value handed
// out must lie inside its `end` bytes.
template <class L>
void read_everything(const Bytes &bytes, uint32_t end, uint8_t net) {
    const uint8_t *first = bytes.data();
    const uint8_t *last = first + end;
    EXPECT_EQ(static_cast<int32_t>(end), L::size(first, net));
    const uint32_t n = L::count(first, net);

    const void *cursor = nullptr;
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t type, length;
        const void *value;
        ASSERT_EQ(TLV_RC_OK, L::next(first, &type, &length, &value, net, &cursor));
        const uint8_t *v = static_cast<const uint8_t *>(value);
        ASSERT_TRUE(v >= first && v <= last && length <= static_cast<size_t>(last - v))
            << "element " << i << " of " << n;
        ASSERT_LE(static_cast<const uint8_t *>(cursor), last);
        types.push_back(type);
    }
    if (!L::has_find) return;
    types.push_back(0xFFFF);  // most likely absent: a search to the end
    for (uint32_t type : types) {
        uint32_t length;
        const void *value;
        ASSERT_EQ(TLV_RC_OK, L::find(first, type, &length, &value, net));
        const uint8_t *v = static_cast<const uint8_t *>(value);
        if (v != nullptr) {
            ASSERT_TRUE(v >= first && v <= last && length <= size_t(last - v));
        }
    }
}

TYPED_TEST(CheckedArrays, AcceptedBytesKeepTheReadersInside) {
    using L = TypeParam;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), flips(1, 4), resize(-8, 8);
    int accepted = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const uint8_t net = round % 2;
        Bytes bytes = built<L>(rng, net);
        // Damage a few bytes, the count and the headers near the front most
        // often, and cut or extend the input.
        for (int f = flips(rng); f > 0; --f) {
            const size_t span = std::min<size_t>(bytes.size(), round % 3 ? 24 : bytes.size());
            bytes[std::uniform_int_distribution<size_t>(0, span - 1)(rng)] =
                static_cast<uint8_t>(byte(rng));
        }
        const int delta = resize(rng);
        if (delta < 0 && bytes.size() > size_t(-delta)) bytes.resize(bytes.size() + delta);
        if (delta > 0) bytes.resize(bytes.size() + delta, static_cast<uint8_t>(byte(rng)));

        uint32_t end = 0;
        const Bytes exact = tlvtest::exact(bytes, bytes.size());
        const int32_t rc = L::check(exact.data(), static_cast<uint32_t>(exact.size()), net, &end);
        if (rc != TLV_RC_OK) {
            ++refused;
            EXPECT_LE(end, exact.size());
            continue;
        }
        ++accepted;
        ASSERT_LE(end, exact.size());
        // Only the accepted bytes, nothing after them.
        read_everything<L>(tlvtest::exact(bytes, end), end, net);
        if (this->HasFatalFailure()) return;
    }
    // Both verdicts are exercised.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace test_checked_arrays
