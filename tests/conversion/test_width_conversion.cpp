// SPDX-License-Identifier: MIT
// Width conversion between the 16-bit and the 32-bit TLV arrays.
#include <tlv/array16.h>
#include <tlv/array32.h>
#include <tlv/conversion.h>

#include <cstring>
#include <vector>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"
#include "support/hook_recorder.hpp"
#include "support/conversion_callbacks.hpp"

namespace test_width_conversion {
namespace {

using tlvtest::Bytes;
using tlvtest::concat;

struct Empty {};

// A 16-bit element in network order.
Bytes e16(uint16_t type, const Bytes &value) {
    const uint16_t len = static_cast<uint16_t>(value.size());
    return concat({{static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                    static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)},
                   value});
}

// A 32-bit element in network order.
Bytes e32(uint32_t type, const Bytes &value) {
    const uint32_t len = static_cast<uint32_t>(value.size());
    return concat({{static_cast<uint8_t>(type >> 24), static_cast<uint8_t>(type >> 16),
                    static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                    static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                    static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)},
                   value});
}

Bytes count(uint32_t n) {
    return {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}

// Host-order forms of the same.
Bytes host16(uint16_t type, const Bytes &value) {
    return concat({tlvtest::host(type), tlvtest::host(static_cast<uint16_t>(value.size())), value});
}
Bytes host32(uint32_t type, const Bytes &value) {
    return concat({tlvtest::host(type), tlvtest::host(static_cast<uint32_t>(value.size())), value});
}
Bytes host_count(uint32_t n) { return tlvtest::host(n); }

// Sub-table in host order, outer table in network order: type 9 holds a
// nested array, type 4 is user-defined, everything else is copied.
TLVU_TABLE(inner_table, 1) = {TLVU_HEADER(Empty, TLVU_TF_HOST_ORDER, nullptr),
                              {TLVU_ENTRY(1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                          nullptr),
                               TLVU_END}};
TLVU_TABLE(outer_table, 3) = {
    TLVU_HEADER(Empty, 0, nullptr),
    {TLVU_ENTRY(7, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
     TLVU_ENTRY(9, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, TLVU_TABLE_PTR(inner_table)),
     TLVU_ENTRY(4, 0, 0, TLVU_EF_USERDEF, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
     TLVU_END}};
tlvu_template_table *const kOuter = TLVU_TABLE_PTR(outer_table);

// User-defined values double in width towards 32 bits (each byte becomes
// two) and halve back.
int g_fail_with = 0;
Bytes g_seen_destination;

uint32_t widen_length(uint32_t, uint32_t length, const void *) { return length * 2; }
int32_t widen(uint32_t, uint32_t length, const void *value, void *destination) {
    uint8_t *out = static_cast<uint8_t *>(destination);
    if (out != nullptr) g_seen_destination.assign(out, out + length * 2);
    if (g_fail_with != 0) return g_fail_with;
    for (uint32_t i = 0; i < length; ++i) {
        out[2 * i] = static_cast<const uint8_t *>(value)[i];
        out[2 * i + 1] = 0xFF;
    }
    return 0;
}
uint32_t narrow_length(uint32_t, uint32_t length, const void *) { return length / 2; }
int32_t narrow(uint32_t, uint32_t length, const void *value, void *destination) {
    for (uint32_t i = 0; i < length / 2; ++i)
        static_cast<uint8_t *>(destination)[i] = static_cast<const uint8_t *>(value)[2 * i];
    return 0;
}

class WidthConversion : public tlvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tlvtest::set_conversion_callbacks(widen_length, widen, narrow_length, narrow);
        g_fail_with = 0;
    }
    void TearDown() override {
        tlvtest::clear_conversion_callbacks();
        EngineTest::TearDown();
    }

    // Converts with a library buffer and returns its bytes.
    Bytes to32(const Bytes &in, tlvu_template_table *table = kOuter) {
        void *out = nullptr;
        uint32_t size = 0, used = 0;
        EXPECT_EQ(TLV_RC_OK, tlv_conv_to_thirtytwo(in.data(), table, &out, &size, 0, &used));
        EXPECT_EQ(size, used);
        EXPECT_EQ(size, tlv_req_size_thirtytwo(in.data(), table));
        Bytes bytes(static_cast<uint8_t *>(out), static_cast<uint8_t *>(out) + size);
        tlvu_free(out, size);
        return bytes;
    }
    Bytes to16(const Bytes &in, tlvu_template_table *table = kOuter) {
        void *out = nullptr;
        uint32_t size = 0, used = 0;
        EXPECT_EQ(TLV_RC_OK, tlv_conv_to_sixteen(in.data(), table, &out, &size, 0, &used));
        EXPECT_EQ(size, used);
        EXPECT_EQ(size, tlv_req_size_sixteen(in.data(), table));
        Bytes bytes(static_cast<uint8_t *>(out), static_cast<uint8_t *>(out) + size);
        tlvu_free(out, size);
        return bytes;
    }
};

// A realistic array: copied, nested (host order inside), user-defined,
// unmapped and empty values.
const Bytes kNested16 = concat({host_count(2), host16(1, {0xAB, 0xCD}), host16(2, {})});
const Bytes kNested32 = concat({host_count(2), host32(1, {0xAB, 0xCD}), host32(2, {})});
const Bytes k16 = concat({count(5), e16(7, {1, 2, 3}), e16(9, kNested16), e16(4, {'h', 'i'}),
                          e16(300, {9}), e16(7, {})});
const Bytes k32 = concat({count(5), e32(7, {1, 2, 3}), e32(9, kNested32),
                          e32(4, {'h', 0xFF, 'i', 0xFF}), e32(300, {9}), e32(7, {})});

TEST_F(WidthConversion, ConvertsEachKindOfValueBothWays) {
    EXPECT_EQ(k32, to32(k16));
    EXPECT_EQ(k16, to16(k32));
    // The nested element grew from 4 + 16 to 8 + 28 bytes.
    EXPECT_EQ(k16.size() + 5 * 4 + (kNested32.size() - kNested16.size()) + 2, k32.size());
}

TEST_F(WidthConversion, EachLevelUsesItsOwnTablesByteOrder) {
    // The same arrays with the outer level in host order and the inner in
    // network order.
    static TLVU_TABLE(net_inner, 0) = {TLVU_HEADER(Empty, 0, nullptr), {TLVU_END}};
    static TLVU_TABLE(host_outer, 1) = {
        TLVU_HEADER(Empty, TLVU_TF_HOST_ORDER, nullptr),
        {TLVU_ENTRY(9, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, TLVU_TABLE_PTR(net_inner)),
         TLVU_END}};
    const Bytes in16 = concat({count(1), e16(1, {0x55})});
    const Bytes in32 = concat({count(1), e32(1, {0x55})});
    const Bytes outer16 = concat({host_count(1), host16(9, in16)});
    const Bytes outer32 = concat({host_count(1), host32(9, in32)});
    EXPECT_EQ(outer32, to32(outer16, TLVU_TABLE_PTR(host_outer)));
    EXPECT_EQ(outer16, to16(outer32, TLVU_TABLE_PTR(host_outer)));
}

TEST_F(WidthConversion, WideTypesKeepTheirLowSixteenBits) {
    static TLVU_TABLE(wide, 1) = {
        TLVU_HEADER(Empty, 0, nullptr),
        {TLVU_ENTRY(65536 + 5, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
         TLVU_END}};
    EXPECT_EQ(concat({count(2), e16(5, {1}), e16(6, {2})}),
              to16(concat({count(2), e32(65536 + 5, {1}), e32(65536 * 3 + 6, {2})}),
                   TLVU_TABLE_PTR(wide)));
}

TEST_F(WidthConversion, EmptyArraysAndNullArguments) {
    const Bytes empty = count(0);
    EXPECT_EQ(empty, to32(empty));
    EXPECT_EQ(empty, to16(empty));
    void *out = nullptr;
    uint32_t size = 0, used = 0;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_conv_to_thirtytwo(nullptr, kOuter, &out, &size, 0, &used));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_conv_to_thirtytwo(empty.data(), nullptr, &out, &size, 0, &used));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_conv_to_sixteen(empty.data(), kOuter, nullptr, &size, 0, &used));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_conv_to_sixteen(empty.data(), kOuter, &out, nullptr, 0, &used));
    EXPECT_EQ(73u, tlv_req_size_thirtytwo(nullptr, kOuter));
    EXPECT_EQ(73u, tlv_req_size_sixteen(empty.data(), nullptr));
    EXPECT_EQ(0u, used);
    // No counter is fine.
    ASSERT_EQ(TLV_RC_OK, tlv_conv_to_thirtytwo(empty.data(), kOuter, &out, &size, 0, nullptr));
    tlvu_free(out, size);
}

TEST_F(WidthConversion, CallerBuffersExactLargerAndShort) {
    const uint32_t r = tlv_req_size_thirtytwo(k16.data(), kOuter);
    ASSERT_EQ(k32.size(), r);
    for (uint32_t capacity : {r, r + 16}) {
        tlvtest::GuardedBuffer buf(capacity);
        void *out = buf.data();
        uint32_t size = capacity, used = 10;
        ASSERT_EQ(TLV_RC_OK, tlv_conv_to_thirtytwo(k16.data(), kOuter, &out, &size,
                                                   TLVU_CF_CALLER_MEM, &used));
        EXPECT_EQ(capacity, size);
        EXPECT_EQ(10 + r, used);
        EXPECT_EQ(k32, buf.head(r));
        // Bytes past the required size are not touched.
        for (uint32_t i = r; i < capacity; ++i) EXPECT_EQ(tlvtest::GuardedBuffer::kFill, buf.data()[i]);
        EXPECT_TRUE(buf.canaries_intact());
    }
    tlvtest::GuardedBuffer buf(r - 1);
    const Bytes before = buf.all();
    void *out = buf.data();
    uint32_t size = r - 1, used = 0;
    EXPECT_EQ(TLV_RC_NO_MEMORY,
              tlv_conv_to_thirtytwo(k16.data(), kOuter, &out, &size, TLVU_CF_CALLER_MEM, &used));
    EXPECT_EQ(before, buf.all());
    EXPECT_EQ(r - 1, size);
    EXPECT_EQ(0u, used);
}

TEST_F(WidthConversion, UsedLengthAccumulates) {
    void *a = nullptr, *b = nullptr;
    uint32_t sa = 0, sb = 0, used = 0;
    ASSERT_EQ(TLV_RC_OK, tlv_conv_to_thirtytwo(k16.data(), kOuter, &a, &sa, 0, &used));
    ASSERT_EQ(TLV_RC_OK, tlv_conv_to_sixteen(k32.data(), kOuter, &b, &sb, 0, &used));
    EXPECT_EQ(sa + sb, used);
    tlvu_free(a, sa);
    tlvu_free(b, sb);
}

TEST_F(WidthConversion, UserDefinedValuesGetAZeroedDestinationAndMayFail) {
    const Bytes in = concat({count(3), e16(7, {1}), e16(4, {'a', 'b'}), e16(7, {2})});
    g_fail_with = 5;
    void *out = nullptr;
    uint32_t size = 0, used = 0;
    EXPECT_EQ(5, tlv_conv_to_thirtytwo(in.data(), kOuter, &out, &size, 0, &used));
    EXPECT_EQ(Bytes(4, 0), g_seen_destination);
    // The element before the failure is in the output, which stays the
    // caller's.
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(concat({count(1), e32(7, {1})}), Bytes(static_cast<uint8_t *>(out),
                                                     static_cast<uint8_t *>(out) + 4 + 9));
    EXPECT_EQ(4u + 9, used);
    tlvu_free(out, size);

    g_fail_with = 0;
    tlvu_conv_16to32_usrdef_length_callback_fn = [](uint32_t, uint32_t, const void *) -> uint32_t {
        return 0;
    };
    tlvu_conv_16to32_usrdef_callback_fn = [](uint32_t, uint32_t, const void *, void *) -> int32_t {
        return 0;
    };
    EXPECT_EQ(concat({count(3), e32(7, {1}), e32(4, {}), e32(7, {2})}), to32(in));
}

TEST_F(WidthConversion, MissingCallbackFailsAtThatElementButSizesAsCopied) {
    tlvu_conv_32to16_usrdef_callback_fn = nullptr;
    const Bytes in = concat({count(2), e32(7, {1}), e32(4, {'a', 'b'})});
    EXPECT_EQ(4u + 5 + 6, tlv_req_size_sixteen(in.data(), kOuter));
    void *out = nullptr;
    uint32_t size = 0, used = 0;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_conv_to_sixteen(in.data(), kOuter, &out, &size, 0, &used));
    EXPECT_EQ(1, tlv_array_get_num_tlvs(out, 1));
    tlvu_free(out, size);
}

TEST_F(WidthConversion, TooLongForSixteenBitsFailsAtThatElement) {
    const Bytes big(65532, 0x11);
    const Bytes in = concat({count(2), e32(7, {1}), e32(8, big)});
    void *out = nullptr;
    uint32_t size = 0, used = 0;
    EXPECT_EQ(TLV_RC_ERROR, tlv_conv_to_sixteen(in.data(), kOuter, &out, &size, 0, &used));
    EXPECT_EQ(1, tlv_array_get_num_tlvs(out, 1));
    EXPECT_EQ(4u + 5, used);
    tlvu_free(out, size);
    // 65531 bytes still fit.
    EXPECT_EQ(concat({count(1), e16(8, Bytes(65531, 0x11))}),
              to16(concat({count(1), e32(8, Bytes(65531, 0x11))})));
}

// A table that maps no type to a user-defined or nested entry copies every
// value (a path of its own): the same bytes, counts and used lengths as any
// other, in both byte orders, within a caller's buffer, and at a failure.
TEST_F(WidthConversion, TablesOfCopiedValuesOnly) {
    static TLVU_TABLE(net_plain, 2) = {
        TLVU_HEADER(Empty, 0, nullptr),
        {TLVU_ENTRY(7, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
         TLVU_ENTRY(9, 0, 0, TLVU_EF_GROUP, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
         TLVU_END}};
    static TLVU_TABLE(host_plain, 0) = {TLVU_HEADER(Empty, TLVU_TF_HOST_ORDER, nullptr), {TLVU_END}};
    EXPECT_EQ(concat({count(3), e32(7, {1, 2, 3}), e32(9, kNested16), e32(300, {})}),
              to32(concat({count(3), e16(7, {1, 2, 3}), e16(9, kNested16), e16(300, {})}),
                   TLVU_TABLE_PTR(net_plain)));
    EXPECT_EQ(concat({host_count(2), host16(5, {1}), host16(6, {2, 3})}),
              to16(concat({host_count(2), host32(65536 + 5, {1}), host32(6, {2, 3})}),
                   TLVU_TABLE_PTR(host_plain)));

    // A caller's buffer: bytes past the required size untouched; one byte
    // short, nothing touched at all.
    const Bytes in = concat({count(2), e16(7, {1}), e16(8, {2, 3})});
    const Bytes want = concat({count(2), e32(7, {1}), e32(8, {2, 3})});
    for (uint32_t capacity : {uint32_t(want.size()) + 8, uint32_t(want.size()) - 1}) {
        tlvtest::GuardedBuffer buf(capacity);
        const Bytes before = buf.all();
        void *out = buf.data();
        uint32_t size = capacity, used = 0;
        const int32_t rc = tlv_conv_to_thirtytwo(in.data(), TLVU_TABLE_PTR(net_plain), &out, &size,
                                                 TLVU_CF_CALLER_MEM, &used);
        if (capacity < want.size()) {
            EXPECT_EQ(TLV_RC_NO_MEMORY, rc);
            EXPECT_EQ(before, buf.all());
            EXPECT_EQ(0u, used);
            continue;
        }
        ASSERT_EQ(TLV_RC_OK, rc);
        EXPECT_EQ(want, buf.head(want.size()));
        for (uint32_t i = uint32_t(want.size()); i < capacity; ++i)
            EXPECT_EQ(tlvtest::GuardedBuffer::kFill, buf.data()[i]);
        EXPECT_EQ(want.size(), used);
        EXPECT_TRUE(buf.canaries_intact());
    }

    // Too long for 16 bits: the element before is in the output, the rest
    // of it is zero.
    const Bytes big(65532, 0x11);
    const Bytes wide = concat({count(3), e32(7, {1}), e32(8, big), e32(7, {2})});
    uint32_t size = tlv_req_size_sixteen(wide.data(), TLVU_TABLE_PTR(net_plain)), used = 0;
    tlvtest::GuardedBuffer buf(size);
    void *out = buf.data();
    ASSERT_EQ(4u + 5 + 65536 + 5, size);
    EXPECT_EQ(TLV_RC_ERROR, tlv_conv_to_sixteen(wide.data(), TLVU_TABLE_PTR(net_plain), &out,
                                                &size, TLVU_CF_CALLER_MEM, &used));
    EXPECT_EQ(concat({count(1), e16(7, {1}), Bytes(size - 9, 0)}), buf.head(size));
    EXPECT_EQ(4u + 5, used);
}

TEST_F(WidthConversion, NestedArraysAreReadOnlyWithinTheirValue) {
    // Inner counts claim more than the TLV holds; the value sits at the end
    // of the input so a read past it would leave the allocation.
    const Bytes bad_inner[] = {
        {0, 0},                                              // no room for the count
        concat({host_count(2), host16(1, {0xAB})}),          // a second element missing
        concat({host_count(1), {1, 0, 2, 0}, {0xAB}}),       // a value cut short
    };
    for (const Bytes &inner : bad_inner) {
        const Bytes in = concat({count(2), e16(7, {1}), e16(9, inner)});
        void *out = nullptr;
        uint32_t size = 0, used = 0;
        EXPECT_EQ(TLV_RC_ERROR, tlv_conv_to_thirtytwo(in.data(), kOuter, &out, &size, 0, &used));
        EXPECT_EQ(1, tlv32_array_get_num_tlvs(out, 1));
        tlvu_free(out, size);
    }
}

TEST_F(WidthConversion, AllocationFailuresLeaveNothingBehind) {
    // Allocations: the output, then one temporary per nested or
    // user-defined element.
    for (int k = 1; k <= 3; ++k) {
        log().reset();
        log().fail_malloc_at = k;
        void *out = nullptr;
        uint32_t size = 0, used = 0;
        EXPECT_EQ(TLV_RC_NO_MEMORY, tlv_conv_to_thirtytwo(k16.data(), kOuter, &out, &size, 0, &used))
            << "allocation " << k;
        EXPECT_EQ(k32.size(), size);
        if (k == 1) {
            EXPECT_EQ(nullptr, out);
        } else {
            EXPECT_EQ(static_cast<int32_t>(k == 2 ? 1 : 2), tlv32_array_get_num_tlvs(out, 1));
            tlvu_free(out, size);
        }
        EXPECT_EQ(0u, log().live_blocks());
    }
    log().reset();
    log().fail_malloc_at = 4;
    EXPECT_EQ(k32, to32(k16));
}

}  // namespace

namespace {

// A table of many entries is looked up through an index built for the
// call; the first entry of a type still wins, and types match as whole
// 32-bit words, also for the last entries of a table too long for the
// call's index space, which are scanned.
TEST_F(WidthConversion, LargeTablesPickTheFirstEntryOfAType) {
    for (int n : {24, 7000}) {
        SCOPED_TRACE(n);
        std::vector<uint64_t> storage(
            (sizeof(tlvu_template_table) + (n + 1) * sizeof(tlvu_template_entry)) / 8 + 1);
        auto *big = reinterpret_cast<tlvu_template_table *>(storage.data());
        auto *e = reinterpret_cast<tlvu_template_entry *>(reinterpret_cast<char *>(storage.data()) +
                                                          sizeof(tlvu_template_table));
        *big = TLVU_HEADER(Empty, 0, nullptr);
        for (int i = 0; i < n; ++i)
            e[i] = TLVU_ENTRY(static_cast<uint32_t>(100 + i), 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr, 0, nullptr);
        e[5].type = 4;  // user-defined first ...
        e[5].flags = TLVU_EF_USERDEF;
        e[n - 7].type = 4;  // ... a nested entry of the same type later
        e[n - 7].sub_table = TLVU_TABLE_PTR(inner_table);
        e[n - 15].type = 65536 + 9;  // nested, but only for the full 32-bit type
        e[n - 15].sub_table = TLVU_TABLE_PTR(inner_table);
        e[n] = TLVU_END;

        const Bytes in = concat({count(2), e16(4, {'o', 'k'}), e16(9, {1, 2, 3})});
        EXPECT_EQ(concat({count(2), e32(4, {'o', 0xFF, 'k', 0xFF}), e32(9, {1, 2, 3})}),
                  to32(in, big));
        const Bytes wide = concat({count(1), e32(65536 + 9, kNested32)});
        EXPECT_EQ(concat({count(1), e16(9, kNested16)}), to16(wide, big));
    }
}

}  // namespace
}  // namespace test_width_conversion
