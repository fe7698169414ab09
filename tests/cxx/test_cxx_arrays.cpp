// SPDX-License-Identifier: MIT
// The C++ layer's views and builders, for the four layouts in both byte
// orders, against the C primitives of each layout: a builder writes the
// bytes the C add functions write, a view walks what the C walks return,
// and view::check gives the library check's verdict.
#include <tlv/tlv.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/buffer.hpp"
#include "support/hook_recorder.hpp"
#include "support/wire.hpp"

namespace test_cxx_arrays {
namespace {

using tlvtest::Bytes;
using Item = std::pair<uint32_t, Bytes>;
using Items = std::vector<Item>;

// The C functions of each layout, in one shape.
template <class L>
struct c_layout;

template <>
struct c_layout<tlv::packed16> {
    static constexpr const char *name = "packed16";
    static int32_t add(void *a, size_t cap, uint32_t type, const Bytes &v, bool net) {
        return tlv_array_add_tlv(a, static_cast<int32_t>(cap), static_cast<uint16_t>(type),
                                 static_cast<uint16_t>(v.size()), v.data(), net);
    }
    static int32_t size(const void *a, bool net) { return tlv_array_size_get(a, net); }
    static Items walk(const void *a, bool net) {
        Items out;
        const void *cursor = nullptr;
        for (int32_t i = 0; i < tlv_array_get_num_tlvs(a, net); ++i) {
            uint16_t type, length;
            const void *value;
            EXPECT_EQ(TLV_RC_OK, tlv_array_get_next_tlv(a, &type, &length, &value, net, &cursor));
            const auto *p = static_cast<const uint8_t *>(value);
            out.emplace_back(type, Bytes(p, p + length));
        }
        return out;
    }
};

template <>
struct c_layout<tlv::packed32> {
    static constexpr const char *name = "packed32";
    static int32_t add(void *a, size_t cap, uint32_t type, const Bytes &v, bool net) {
        return tlv32_array_add_tlv(a, static_cast<uint32_t>(cap), type,
                                   static_cast<uint32_t>(v.size()), v.data(), net);
    }
    static int32_t size(const void *a, bool net) { return tlv32_array_size_get(a, net); }
    static Items walk(const void *a, bool net) {
        Items out;
        const void *cursor = nullptr;
        for (int32_t i = 0; i < tlv32_array_get_num_tlvs(a, net); ++i) {
            uint32_t type, length;
            const void *value;
            EXPECT_EQ(TLV_RC_OK, tlv32_array_get_next_tlv(a, &type, &length, &value, net, &cursor));
            const auto *p = static_cast<const uint8_t *>(value);
            out.emplace_back(type, Bytes(p, p + length));
        }
        return out;
    }
};

template <>
struct c_layout<tlv::aligned16> {
    static constexpr const char *name = "aligned16";
    static int32_t add(void *a, size_t cap, uint32_t type, const Bytes &v, bool net) {
        return tlv_aligned_array_add_tlv(a, static_cast<int32_t>(cap), static_cast<uint16_t>(type),
                                         static_cast<uint16_t>(v.size()), v.data(), net);
    }
    static int32_t size(const void *a, bool net) { return tlv_aligned_array_size_get(a, net); }
    static Items walk(const void *a, bool net) {
        Items out;
        const void *cursor = nullptr;
        for (uint32_t i = 0; i < tlv_aligned_array_get_num_tlvs(a, net); ++i) {
            uint16_t type, length;
            const void *value;
            EXPECT_EQ(TLV_RC_OK,
                      tlv_aligned_array_get_next_tlv(a, &type, &length, &value, net, &cursor));
            const auto *p = static_cast<const uint8_t *>(value);
            out.emplace_back(type, Bytes(p, p + length));
        }
        return out;
    }
};

template <>
struct c_layout<tlv::aligned32> {
    static constexpr const char *name = "aligned32";
    static int32_t add(void *a, size_t cap, uint32_t type, const Bytes &v, bool net) {
        return tlv32_aligned_array_add_tlv(a, static_cast<uint32_t>(cap), type,
                                           static_cast<uint32_t>(v.size()), v.data(), net);
    }
    static int32_t size(const void *a, bool net) { return tlv32_aligned_array_size_get(a, net); }
    static Items walk(const void *a, bool net) {
        Items out;
        const void *cursor = nullptr;
        for (uint32_t i = 0; i < tlv32_aligned_array_get_num_tlvs(a, net); ++i) {
            uint32_t type, length;
            const void *value;
            EXPECT_EQ(TLV_RC_OK,
                      tlv32_aligned_array_get_next_tlv(a, &type, &length, &value, net, &cursor));
            const auto *p = static_cast<const uint8_t *>(value);
            out.emplace_back(type, Bytes(p, p + length));
        }
        return out;
    }
};

// Values of every length class: empty, shorter than, equal to and longer
// than a padding word, and at the edges of the builder's copy sizes.
Items sample_items() {
    Items items = {{1, {}}, {2, {0xA1}}, {3, tlvtest::filler(3, 0x10)},
                   {4, tlvtest::filler(4, 0x20)}, {5, tlvtest::filler(5, 0x30)},
                   {2, tlvtest::filler(17, 0x40)}};
    for (size_t n : {7, 8, 15, 16, 31, 32, 33, 48, 49, 64, 65, 200})
        items.emplace_back(static_cast<uint32_t>(100 + n), tlvtest::filler(n, static_cast<uint8_t>(n)));
    return items;
}

template <class L>
Items items_of(const tlv::view<L> &v) {
    Items out;
    for (tlv::element e : v) out.emplace_back(e.type(), Bytes(e.value().begin(), e.value().end()));
    return out;
}

template <class L>
class CxxArrays : public tlvtest::EngineTest {
protected:
    using C = c_layout<L>;
    static constexpr tlv::order kOrders[] = {tlv::order::network, tlv::order::host};
    static bool net(tlv::order o) { return o == tlv::order::network; }

    // The bytes the C add function writes for `items` into a zeroed buffer.
    static Bytes c_bytes(const Items &items, bool net_order) {
        Bytes a(2048, 0);
        for (const Item &it : items)
            EXPECT_EQ(TLV_RC_OK, C::add(a.data(), a.size(), it.first, it.second, net_order));
        a.resize(static_cast<size_t>(C::size(a.data(), net_order)));
        return a;
    }

    void TearDown() override {
        tlv32_aligned_set_legacy_mode(0);
        EngineTest::TearDown();
    }
};

using Layouts = ::testing::Types<tlv::packed16, tlv::packed32, tlv::aligned16, tlv::aligned32>;
struct LayoutNames {
    template <class L>
    static std::string GetName(int) {
        return c_layout<L>::name;
    }
};
TYPED_TEST_SUITE(CxxArrays, Layouts, LayoutNames);

// A builder writes the C functions' bytes; its view, the C walk and a
// checked view of the same bytes all see the elements that went in.
TYPED_TEST(CxxArrays, BuilderWritesTheCBytesAndViewsReadThem) {
    using CFns = typename TestFixture::C;
    for (uint8_t legacy : {0, 1}) {
        tlv32_aligned_set_legacy_mode(legacy);
        for (tlv::order o : TestFixture::kOrders) {
            SCOPED_TRACE(std::string(tlv::order::network == o ? "network" : "host") +
                         (legacy ? ", legacy mode" : ""));
            const bool net = TestFixture::net(o);
            const Items items = sample_items();
            Bytes mem(2048, 0);
            tlv::builder<TypeParam> b(mem.data(), mem.size(), o);
            for (const Item &it : items) ASSERT_EQ(tlv::status::ok, b.add(it.first, tlv::bytes(it.second.data(), it.second.size())));

            const Bytes expected = TestFixture::c_bytes(items, net);
            EXPECT_EQ(expected.size(), b.size());
            EXPECT_EQ(items.size(), b.count());
            EXPECT_EQ(expected, Bytes(mem.begin(), mem.begin() + static_cast<long>(b.size())));
            EXPECT_EQ(items, CFns::walk(mem.data(), net));
            EXPECT_EQ(items, items_of(b.view()));
            EXPECT_EQ(b.size(), b.view().bytes());

            auto checked = tlv::view<TypeParam>::check(expected.data(), expected.size(), o);
            ASSERT_TRUE(checked.ok()) << tlv::name(checked.error());
            EXPECT_EQ(items, items_of(*checked));
            EXPECT_EQ(items.size(), checked->size());

            auto found = checked->find(2);
            ASSERT_TRUE(found.ok());
            EXPECT_EQ(items[1].second, Bytes(found->value().begin(), found->value().end()));
            EXPECT_EQ(tlv::status::not_found, checked->find(9999).error());
        }
    }
}

// Padding is written as zero whatever the memory held before.
TYPED_TEST(CxxArrays, PaddingIsZeroed) {
    Bytes mem(64, 0xEE);
    tlv::builder<TypeParam> b(mem.data(), mem.size(), tlv::order::network);
    ASSERT_EQ(tlv::status::ok, b.add(7, "x", 1));
    const size_t header = b.size() - 4 - 1;
    for (size_t i = 4 + header + 1; i < b.size(); ++i) EXPECT_EQ(0, mem[i]) << "byte " << i;
}

// A builder that is full refuses the next element with no_memory and
// leaves the memory as it was, up to the last byte.
TYPED_TEST(CxxArrays, FullBuilderLeavesTheArrayUnchanged) {
    for (tlv::order o : TestFixture::kOrders) {
        const Bytes value = tlvtest::filler(5);
        Bytes probe(256, 0);
        tlv::builder<TypeParam> sizing(probe.data(), probe.size(), o);
        ASSERT_EQ(tlv::status::ok, sizing.add(1, value.data(), value.size()));
        ASSERT_EQ(tlv::status::ok, sizing.add(2, value.data(), value.size()));

        tlvtest::GuardedBuffer mem(sizing.size() + 1);  // room for two, not three
        tlv::builder<TypeParam> b(mem.data(), mem.capacity(), o);
        ASSERT_EQ(tlv::status::ok, b.add(1, value.data(), value.size()));
        ASSERT_EQ(tlv::status::ok, b.add(2, value.data(), value.size()));
        const Bytes before = mem.all();
        EXPECT_EQ(tlv::status::no_memory, b.add(3, value.data(), value.size()));
        EXPECT_EQ(tlv::status::no_memory, b.add(3, nullptr, 0));
        EXPECT_EQ(before, mem.all());
        EXPECT_TRUE(mem.canaries_intact());
        EXPECT_EQ(2u, b.count());
        EXPECT_EQ(sizing.size(), b.size());
    }
}

// What the layout cannot carry is refused before anything is written.
TYPED_TEST(CxxArrays, RefusesWhatTheLayoutCannotCarry) {
    Bytes mem(64, 0);
    tlv::builder<TypeParam> b(mem.data(), mem.size(), tlv::order::network);
    EXPECT_EQ(tlv::status::bad_param, b.add(1, nullptr, 3));
    const bool narrow_types = std::is_same<TypeParam, tlv::packed16>::value ||
                              std::is_same<TypeParam, tlv::aligned16>::value;
    EXPECT_EQ(narrow_types ? tlv::status::bad_param : tlv::status::ok, b.add(0x10000, nullptr, 0));
    EXPECT_EQ(tlv::status::error, b.add(1, mem.data(), size_t{UINT32_MAX} - 2));
    if (narrow_types) {
        EXPECT_EQ(tlv::status::error, b.add(1, mem.data(), 65532));
    }

    // No memory at all: every add is "full".
    tlv::builder<TypeParam> none(nullptr, 100, tlv::order::host);
    EXPECT_EQ(tlv::status::no_memory, none.add(1, nullptr, 0));
    EXPECT_EQ(0u, none.view().size());
}

// view::check reports the library check's verdict: every strict prefix of
// a built array is refused, the array itself and the array followed by
// more bytes are accepted with bytes() = the array's size.
TYPED_TEST(CxxArrays, CheckRefusesWhatTheLibraryRefuses) {
    for (tlv::order o : TestFixture::kOrders) {
        const Bytes built = TestFixture::c_bytes(sample_items(), TestFixture::net(o));
        for (size_t n = 1; n < built.size(); ++n) {
            const Bytes prefix = tlvtest::exact(built, n);  // overreads are caught
            auto v = tlv::view<TypeParam>::check(prefix.data(), prefix.size(), o);
            EXPECT_EQ(tlv::status::truncated, v.error()) << "prefix of " << n << " bytes";
        }
        Bytes longer = built;
        longer.insert(longer.end(), {1, 2, 3});
        auto v = tlv::view<TypeParam>::check(longer.data(), longer.size(), o);
        ASSERT_TRUE(v.ok());
        EXPECT_EQ(built.size(), v->bytes());

        EXPECT_EQ(tlv::status::bad_param, tlv::view<TypeParam>::check(nullptr, 16, o).error());
        const Bytes huge_count = {0x80, 0, 0, 0x80, 0, 0, 0, 0};  // 2^31 + 128 either way
        EXPECT_EQ(tlv::status::error,
                  tlv::view<TypeParam>::check(huge_count.data(), huge_count.size(), o).error());
    }
}

// The 32-bit aligned layout reads the legacy mode when a view is checked or
// a builder made, and keeps that form to the array's end.
class CxxAligned32 : public ::testing::Test {
protected:
    void TearDown() override { tlv32_aligned_set_legacy_mode(0); }
};

TEST_F(CxxAligned32, LegacyFormIsFixedWhenTheViewIsChecked) {
    tlv32_aligned_set_legacy_mode(1);
    Bytes mem(64, 0);
    tlv::builder<tlv::aligned32> b(mem.data(), mem.size(), tlv::order::network);
    ASSERT_EQ(tlv::status::ok, b.add(1, "abc", 3));
    EXPECT_EQ(tlv::status::bad_param, b.add(0x10001, nullptr, 0));  // 16-bit types only
    EXPECT_EQ(tlv::status::error, b.add(1, mem.data(), 65536));     // and 16-bit lengths
    const Bytes legacy_header = {0, 0, 0, 1, 0, 1, 0, 0, 0, 3, 0, 0};
    EXPECT_EQ(legacy_header, Bytes(mem.begin(), mem.begin() + 12));

    auto v = tlv::view<tlv::aligned32>::check(mem.data(), b.size(), tlv::order::network);
    ASSERT_TRUE(v.ok());
    tlv32_aligned_set_legacy_mode(0);  // too late for this view
    EXPECT_EQ((Items{{1, {'a', 'b', 'c'}}}), items_of(*v));
    EXPECT_EQ((Items{{1, {'a', 'b', 'c'}}}), items_of(b.view()));
    // Read in the normal form, the same bytes are another array.
    EXPECT_FALSE(tlv::view<tlv::aligned32>::check(mem.data(), b.size(), tlv::order::network).ok());
}

// A growing builder allocates through the hooks, keeps its array intact
// when an allocation fails, and hands its block over with its length.
TYPED_TEST(CxxArrays, GrowingBuilderOwnsItsMemory) {
    using CFns = typename TestFixture::C;
    const Bytes value = tlvtest::filler(33);
    {
        tlv::growing_builder<TypeParam> g(tlv::order::network);
        EXPECT_EQ(0u, g.view().size());
        for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(tlv::status::ok, g.add(i, value.data(), value.size()));
        // With allocations failing, adds go on while the block has room; the
        // one that needs more is refused and changes nothing.
        this->log().fail_malloc_at = this->log().mallocs + 1;
        size_t added = 0;
        Bytes before;
        tlv::status s = tlv::status::ok;
        while (s == tlv::status::ok) {
            before.assign(g.view().data(), g.view().data() + g.size());
            s = g.add(99, value.data(), value.size());
            if (s == tlv::status::ok) ++added;
        }
        EXPECT_EQ(tlv::status::no_memory, s);
        EXPECT_EQ(before, Bytes(g.view().data(), g.view().data() + g.size()));
        EXPECT_EQ(40u + added, g.count());
        this->log().fail_malloc_at = 0;

        tlv::buffer out = g.release();
        EXPECT_EQ(0u, g.size());
        EXPECT_EQ(40u + added, static_cast<size_t>(CFns::walk(out.data(), true).size()));
        EXPECT_EQ(static_cast<int32_t>(out.size()), CFns::size(out.data(), true));
        EXPECT_GE(out.allocated(), out.size());
        tlv::buffer moved = std::move(out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(1u, this->log().live_blocks());
    }
    // Every block was released once, with the length it was allocated with
    // (checked in TearDown).
    EXPECT_EQ(this->log().mallocs - 1, this->log().frees);  // the failed one is not released
}

TEST(CxxStatus, NamesAreTheLibrarys) {
    EXPECT_STREQ("TLV_RC_OK", tlv::name(tlv::status::ok));
    EXPECT_STREQ("TLV_RC_NO_MEMORY", tlv::name(tlv::status::no_memory));
    EXPECT_STREQ("TLV_RC_UNKNOWN_TYPE", tlv::name(tlv::status::unknown_type));
    EXPECT_STREQ(tlv_status_name(TLV_RC_TRUNCATED), tlv::name(tlv::status::truncated));
}

TEST(CxxResultDeathTest, UsingTheValueOfAFailedResultStops) {
    tlv::result<int> failed = tlv::status::truncated;
    EXPECT_FALSE(failed);
    EXPECT_EQ(tlv::status::truncated, failed.error());
    EXPECT_DEATH((void)*failed, "");
    tlv::result<int> good = 3;
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(tlv::status::ok, good.error());
    EXPECT_EQ(3, *good);
}

}  // namespace
}  // namespace test_cxx_arrays
