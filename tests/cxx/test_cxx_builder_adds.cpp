// SPDX-License-Identifier: MIT
// The builders' typed adds (scalars in the builder's byte order, text) and
// nested arrays built in place, for the four layouts: a typed add writes
// the bytes that add(type, bytes) writes for the value laid out by hand,
// and a nested element built in place is byte for byte the element that
// adding its separately built array as a value gives.
#include <tlv/tlv.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/hook_recorder.hpp"
#include "support/wire.hpp"

namespace test_cxx_builder_adds {
namespace {

using tlvtest::Bytes;

constexpr tlv::order kOrders[] = {tlv::order::network, tlv::order::host};

// A scalar's bytes as the machine holds it.
template <class U>
Bytes host_bytes(U v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

template <class L>
class CxxBuilderAdds : public tlvtest::EngineTest {
protected:
    // A builder over `mem`, in order `o`.
    static tlv::builder<L> over(Bytes &mem, tlv::order o) {
        return tlv::builder<L>(mem.data(), mem.size(), o);
    }
    static Bytes built(const tlv::builder<L> &b) {
        return Bytes(b.data(), b.data() + b.size());
    }
    static Bytes built(const tlv::growing_builder<L> &g) {
        const tlv::view<L> v = g.view();
        return Bytes(v.data(), v.data() + v.bytes());
    }
};

using Layouts = ::testing::Types<tlv::packed16, tlv::packed32, tlv::aligned16, tlv::aligned32>;
TYPED_TEST_SUITE(CxxBuilderAdds, Layouts);

// Each typed add writes the element that add(type, bytes) writes for the
// scalar's bytes in the builder's order (most significant first in network
// order) or for the text's characters, no terminator.
TYPED_TEST(CxxBuilderAdds, TypedAddsWriteTheValuesBytes) {
    for (tlv::order o : kOrders) {
        SCOPED_TRACE(o == tlv::order::network ? "network" : "host");
        const bool net = o == tlv::order::network;
        Bytes typed_mem(256, 0), plain_mem(256, 0);
        auto typed = this->over(typed_mem, o);
        auto plain = this->over(plain_mem, o);
        const std::string_view text = "eth0";
        ASSERT_EQ(tlv::status::ok, typed.add_u8(1, 0xA5));
        ASSERT_EQ(tlv::status::ok, typed.add_u16(2, 0x0102));
        ASSERT_EQ(tlv::status::ok, typed.add_u32(3, 0x01020304));
        ASSERT_EQ(tlv::status::ok, typed.add_u64(4, 0x0102030405060708));
        ASSERT_EQ(tlv::status::ok, typed.add(5, text));
        ASSERT_EQ(tlv::status::ok, typed.add(6, std::string_view{}));

        const Bytes values[] = {
            {0xA5},
            net ? Bytes{1, 2} : host_bytes<uint16_t>(0x0102),
            net ? Bytes{1, 2, 3, 4} : host_bytes<uint32_t>(0x01020304),
            net ? Bytes{1, 2, 3, 4, 5, 6, 7, 8} : host_bytes<uint64_t>(0x0102030405060708),
            {'e', 't', 'h', '0'},
            {},
        };
        uint32_t type = 1;
        for (const Bytes &v : values)
            ASSERT_EQ(tlv::status::ok, plain.add(type++, tlv::bytes(v.data(), v.size())));
        EXPECT_EQ(this->built(plain), this->built(typed));
    }
}

// A typed add fails as add does, and leaves the array as it was.
TYPED_TEST(CxxBuilderAdds, TypedAddsFailAsAddDoes) {
    Bytes mem(4 + 8 + 4, 0);  // room for the count word and one 4-byte value
    auto b = this->over(mem, tlv::order::network);
    ASSERT_EQ(tlv::status::ok, b.add_u32(1, 7));
    const Bytes before = this->built(b);
    EXPECT_EQ(tlv::status::no_memory, b.add_u64(2, 7));
    EXPECT_EQ(tlv::status::no_memory, b.add(2, "text"));
    EXPECT_EQ(before, this->built(b));
    const bool narrow = tlv::detail::form<TypeParam>::widest_type(false) == UINT16_MAX;
    if (narrow) {
        EXPECT_EQ(tlv::status::bad_param, b.add_u8(0x10000, 1));
    }
}

// Adds the same elements to any builder: two levels of nested arrays in
// the middle of the outermost one, with enough in them to make a growing
// builder move its memory while they are open.
template <class B>
void add_nested_sample(B &b) {
    const Bytes long_value = tlvtest::filler(33);
    ASSERT_EQ(tlv::status::ok, b.add_u8(1, 0x7F));
    auto outer = b.start_nested(2);
    ASSERT_TRUE(outer.ok());
    ASSERT_EQ(tlv::status::ok, b.add_u32(3, 0xA1B2C3D4));
    auto inner = b.start_nested(4);
    ASSERT_TRUE(inner.ok());
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_EQ(tlv::status::ok, b.add(5, tlv::bytes(long_value.data(), long_value.size())));
    ASSERT_EQ(tlv::status::ok, b.end_nested(*inner));
    ASSERT_EQ(tlv::status::ok, b.add(6, "after"));
    ASSERT_EQ(tlv::status::ok, b.end_nested(*outer));
    ASSERT_EQ(tlv::status::ok, b.add_u16(7, 0x1234));
}

// The same array built flat: each nested array built on its own first and
// added as a value.
template <class L>
Bytes nested_sample_flat(tlv::order o) {
    const Bytes long_value = tlvtest::filler(33);
    Bytes inner_mem(2048, 0), outer_mem(2048, 0), top_mem(2048, 0);
    tlv::builder<L> inner(inner_mem.data(), inner_mem.size(), o);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(tlv::status::ok, inner.add(5, tlv::bytes(long_value.data(), long_value.size())));
    tlv::builder<L> outer(outer_mem.data(), outer_mem.size(), o);
    EXPECT_EQ(tlv::status::ok, outer.add_u32(3, 0xA1B2C3D4));
    EXPECT_EQ(tlv::status::ok, outer.add(4, inner.view().as_bytes()));
    EXPECT_EQ(tlv::status::ok, outer.add(6, "after"));
    tlv::builder<L> top(top_mem.data(), top_mem.size(), o);
    EXPECT_EQ(tlv::status::ok, top.add_u8(1, 0x7F));
    EXPECT_EQ(tlv::status::ok, top.add(2, outer.view().as_bytes()));
    EXPECT_EQ(tlv::status::ok, top.add_u16(7, 0x1234));
    return Bytes(top.data(), top.data() + top.size());
}

// Nested elements built in place, in caller memory and in a growing
// builder's, are the elements the flat build adds; the result passes the
// layout's check.
TYPED_TEST(CxxBuilderAdds, NestedElementsAreBuiltInPlace) {
    for (uint8_t legacy : {0, 1}) {
        tlv32_aligned_set_legacy_mode(legacy);
        for (tlv::order o : kOrders) {
            SCOPED_TRACE(std::string(o == tlv::order::network ? "network" : "host") +
                         (legacy ? ", legacy mode" : ""));
            const Bytes expected = nested_sample_flat<TypeParam>(o);

            Bytes mem(2048, 0xEE);
            auto b = this->over(mem, o);
            add_nested_sample(b);
            EXPECT_EQ(expected, this->built(b));
            EXPECT_EQ(3u, b.count());

            tlv::growing_builder<TypeParam> g(o);
            add_nested_sample(g);
            EXPECT_EQ(expected, this->built(g));

            auto v = tlv::view<TypeParam>::check(expected.data(), expected.size(), o);
            ASSERT_TRUE(v.ok());
            auto nested = v->find(2);
            ASSERT_TRUE(nested.ok());
            auto inner = tlv::view<TypeParam>::check(nested->value().data(),
                                                     nested->value().size(), o);
            ASSERT_TRUE(inner.ok());
            EXPECT_EQ(3u, inner->size());
            EXPECT_EQ(nested->value().size(), inner->bytes());
        }
    }
    tlv32_aligned_set_legacy_mode(0);
}

// While a nested element is open the memory holds the array without it, a
// complete array that size(), count() and view() describe; cancelling it
// leaves the array as it was.
TYPED_TEST(CxxBuilderAdds, AnOpenNestedElementIsNoPartOfTheArray) {
    Bytes mem(512, 0);
    auto b = this->over(mem, tlv::order::network);
    ASSERT_EQ(tlv::status::ok, b.add_u32(1, 5));
    const Bytes before = this->built(b);
    auto n = b.start_nested(2);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(2u, n->type());
    ASSERT_EQ(tlv::status::ok, b.add(3, "inside"));
    EXPECT_EQ(before.size(), b.size());
    EXPECT_EQ(1u, b.count());
    EXPECT_EQ(before, Bytes(mem.begin(), mem.begin() + static_cast<long>(before.size())));
    auto v = tlv::view<TypeParam>::check(mem.data(), mem.size(), tlv::order::network);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(1u, v->size());
    EXPECT_EQ(before.size(), v->bytes());
    EXPECT_EQ(before.size(), b.view().bytes());

    EXPECT_EQ(tlv::status::ok, b.cancel_nested(*n));
    EXPECT_EQ(before, this->built(b));
    ASSERT_EQ(tlv::status::ok, b.add_u8(4, 9));  // adds go to the outermost array again
    EXPECT_EQ(2u, b.count());
    EXPECT_EQ(tlv::status::bad_param, b.end_nested(*n));  // no longer open
}

// Ending or cancelling an element other than the one opened last is
// refused and changes nothing; so is starting one that does not fit.
TYPED_TEST(CxxBuilderAdds, NestedElementsEndInOrder) {
    using F = tlv::detail::form<TypeParam>;
    Bytes mem(4 + 2 * (F::header + 4) + F::header, 0);  // two open nests and one empty element
    auto b = this->over(mem, tlv::order::network);
    auto outer = b.start_nested(1);
    ASSERT_TRUE(outer.ok());
    auto inner = b.start_nested(2);
    ASSERT_TRUE(inner.ok());
    EXPECT_EQ(tlv::status::no_memory, b.start_nested(3).error());
    const Bytes before = mem;
    EXPECT_EQ(tlv::status::bad_param, b.end_nested(*outer));
    EXPECT_EQ(tlv::status::bad_param, b.cancel_nested(*outer));
    EXPECT_EQ(before, mem);
    ASSERT_EQ(tlv::status::ok, b.add(4, nullptr, 0));
    ASSERT_EQ(tlv::status::ok, b.end_nested(*inner));
    ASSERT_EQ(tlv::status::ok, b.end_nested(*outer));
    EXPECT_EQ(mem.size(), b.size());
    EXPECT_EQ(tlv::status::bad_param, b.end_nested(*outer));

    tlv::builder<TypeParam> none(nullptr, 0, tlv::order::host);
    EXPECT_EQ(tlv::status::no_memory, none.start_nested(1).error());
    if (F::widest_type(false) == UINT16_MAX) {
        EXPECT_EQ(tlv::status::bad_param, b.start_nested(0x10000).error());
    }
}

// Adds elements to the open nested element of `g` until its array is
// `length` bytes long (a multiple of the layout's alignment, from 4 plus a
// header up).
template <class L>
void fill_nested(tlv::growing_builder<L> &g, std::uint64_t length) {
    using F = tlv::detail::form<L>;
    const Bytes value = tlvtest::filler(1000);
    std::uint64_t left = length - 4;
    while (left >= F::element_size(1000) + F::header)
        if (g.add(3, tlv::bytes(value.data(), value.size())) == tlv::status::ok)
            left -= F::element_size(1000);
        else
            FAIL() << "add";
    ASSERT_EQ(tlv::status::ok, g.add(3, tlv::bytes(value.data(), static_cast<size_t>(left - F::header))));
}

// A nested array as long as the layout carries in one value is accepted;
// one element more is refused when it ends, and the element is dropped
// with what was added into it.
TYPED_TEST(CxxBuilderAdds, NestedArrayOverTheLongestValueIsRefused) {
    using F = tlv::detail::form<TypeParam>;
    for (uint8_t legacy : {0, 1}) {
        tlv32_aligned_set_legacy_mode(legacy);
        const std::uint64_t longest =
            F::longest_value(tlv::detail::layout<TypeParam>::legacy_now(true));
        if (longest > 1u << 20) continue;  // 32-bit lengths: too long to build here
        SCOPED_TRACE(legacy ? "legacy mode" : "normal form");
        const std::uint64_t longest_array = longest / F::normal::align * F::normal::align;
        for (bool over : {false, true}) {
            tlv::growing_builder<TypeParam> g(tlv::order::network);
            ASSERT_EQ(tlv::status::ok, g.add_u32(1, 5));
            const Bytes before = this->built(g);
            auto n = g.start_nested(2);
            ASSERT_TRUE(n.ok());
            fill_nested(g, longest_array);
            if (over) {
                ASSERT_EQ(tlv::status::ok, g.add(4, nullptr, 0));
            }
            if (!over) {
                EXPECT_EQ(tlv::status::ok, g.end_nested(*n));
                auto v = tlv::view<TypeParam>::check(g.view().data(), g.size(), tlv::order::network);
                ASSERT_TRUE(v.ok());
                EXPECT_EQ(longest_array, v->find(2)->value().size());
                continue;
            }
            EXPECT_EQ(tlv::status::error, g.end_nested(*n));
            EXPECT_EQ(before, this->built(g));
            ASSERT_EQ(tlv::status::ok, g.add_u8(5, 1));
            EXPECT_EQ(2u, g.count());
        }
    }
    tlv32_aligned_set_legacy_mode(0);
}

}  // namespace
}  // namespace test_cxx_builder_adds
