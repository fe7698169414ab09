// SPDX-License-Identifier: MIT
// Decoding TLV arrays into structures: how the structure is sized and
// allocated, how each entry kind stores its value, byte orders per nesting
// level, byte limits, and the failures that stop a decode.
#include <tlv/template.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/runtime_table.hpp"
#include "support/wire.hpp"
#include "support/hook_recorder.hpp"

namespace test_decode {
namespace {

using tlvtest::Bytes;
using tlvtest::concat;
using tlvtest::filler;
using tlvtest::host_order;
using Errors = std::vector<std::string>;

// Each library message begins with the name of the function that printed it. These names let a
// test tell whether an array was refused by the sizing before allocation, by the decoder or while
// a single field was copied.
constexpr const char *kSizePass = "tlvu_template_table_get_struct_size_from_tlv";
constexpr const char *kDecoder = "tlvu_template_table_convert_tlv_to_struct";
constexpr const char *kFieldCopy = "tlvu_table_convert_tlv_to_indv_field";

// ---- building input arrays ------------------------------------------------------

using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::exact;
using tlvtest::header;
using tlvtest::host;
using tlvtest::tlv;
using tlvtest::truncated;

// Both sizes are printed in hexadecimal: differs(16, 5) ends in "elem sz [0x10] differs from
// tlv_sz[0x5]". The text must match the library's message to the last character, newline included,
// because the tests compare whole strings.
std::string differs(unsigned elem_sz, unsigned length) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s: elem sz [0x%x] differs from tlv_sz[0x%x]\n", kFieldCopy,
                  elem_sz, length);
    return buf;
}

// An outer level prints this after a nested decode has failed, so it comes after the message that
// gives the nested cause. Tests on nested arrays rely on that order.
const std::string kBadSubtable = std::string(kDecoder) + ": bad subtable parse\n";

bool contains(const Errors &errors, const std::string &text) {
    return std::find(errors.begin(), errors.end(), text) != errors.end();
}

// The bytes are copied out instead of being read through a cast pointer, so the offset needs no
// alignment and the memory need not hold an object of type T.
template <class T>
T read_at(const void *base, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t *>(base) + offset, sizeof v);
    return v;
}

// ---- application callbacks that record their calls --------------------------------

struct InitCall {
    const void *structure;
    int32_t size;
    // This is worked out during the callback, because the decode goes on to fill the same block.
    // Checking the bytes after the decode would say nothing about what init_fn saw.
    bool zeroed;
};
// The callbacks are plain functions with no context argument, so their records live in a static
// list. It outlasts a test; the fixture's SetUp empties it, and tests that loop over cases and
// count calls clear it again themselves.
std::vector<InitCall> &init_calls() {
    static std::vector<InitCall> calls;
    return calls;
}
void record_init(void *structure, int32_t size) {
    const uint8_t *b = static_cast<const uint8_t *>(structure);
    init_calls().push_back(
        {structure, size, std::all_of(b, b + size, [](uint8_t x) { return x == 0; })});
}

struct FromCall {
    void *target;
    const void *value;
    int32_t length;
    int32_t endian;
};
std::vector<FromCall> &from_calls() {
    static std::vector<FromCall> calls;
    return calls;
}
// The pointers are recorded as received and the value is not copied, so a test can compare them
// with addresses inside the structure and the input array. The array must still be alive when the
// test does so.
int32_t record_from(void *target, const void *value, int32_t length, int32_t endian) {
    from_calls().push_back({target, value, length, endian});
    return 99;  // a failure status, which the decoder ignores
}

// A structure decoded into library memory.  It is released when the test
// ends, with the size that the library reports for the same array, limit and
// table (the fixture checks that this is the block's own length).
class Decoded {
public:
    // Only the address of the array's bytes is kept, and the destructor reads them again to find
    // the block's size. The array and the table must therefore be declared before this object, and
    // a temporary array must not be passed.
    Decoded(const Bytes &array, tlvu_template_table *table, int32_t alloc = 0)
        : array_(array.data()), table_(table), alloc_(alloc) {}
    // A copy would hold the same p_, and both destructors would release the one block.
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;
    ~Decoded() {
        // This is the case after a refusal before allocation. A decode that fails later still
        // hands its structure over, as with TLV_RC_ARRAY_FULL, and that block is released below
        // like a successful one.
        if (p_ == nullptr) return;
        // The decoder's "no limit" (0 or less) is the size function's 0.
        const uint32_t limit = alloc_ > 0 ? static_cast<uint32_t>(alloc_) : 0;
        int32_t size = 0;
        EXPECT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(&size, array_, limit, table_));
        tlvu_free(p_, static_cast<uint32_t>(size));
    }
    // On the first call p_ is null, which makes the decoder allocate. The default flags match
    // that; TLVU_CF_CALLER_MEM would contradict the null pointer.
    int32_t run(uint32_t call_flags = 0) {
        return tlvu_table_convert_tlv_to_struct(&p_, array_, alloc_, table_, call_flags);
    }
    void *get() const { return p_; }
    template <class T>
    T *as() const {
        return static_cast<T *>(p_);
    }

private:
    const void *array_;
    tlvu_template_table *table_;
    int32_t alloc_;
    void *p_ = nullptr;
};

class Decode : public tlvtest::EngineTest {
protected:
    // The base fixture is set up first, then the two static lists are emptied, so that calls
    // recorded by an earlier test do not count in this one.
    void SetUp() override {
        EngineTest::SetUp();
        init_calls().clear();
        from_calls().clear();
    }
};

#define TBL(table) TLVU_TABLE_PTR(table)
// An entry without callbacks.
#define ENTRY(type, elem_sz, offset, flags, array_size, sub_table)                           \
    TLVU_ENTRY(type, elem_sz, offset, flags, nullptr, nullptr, nullptr, nullptr, array_size, \
               sub_table)

// ---- allocation and sizing ---------------------------------------------------------

struct TwentyFour {
    uint32_t w[6];
};

TEST_F(Decode, EmptyArrayGivesZeroFilledStructureOfTheTableSize) {
    // The table has no entries at all, just the end marker, and the array is a bare count word of
    // 0. The 24 bytes allocated can thus come from nowhere but the table's structure size, 6 * 4.
    TLVU_TABLE(t, 0) = {TLVU_HEADER(TwentyFour, 0, record_init), {TLVU_END}};
    const Bytes array = be32(0);
    Decoded d(array, TBL(t));
    ASSERT_EQ(TLV_RC_OK, d.run());
    ASSERT_NE(nullptr, d.get());
    EXPECT_EQ(1, log().mallocs);
    EXPECT_EQ(24u, log().live.at(d.get()));
    ASSERT_EQ(1u, init_calls().size());
    EXPECT_EQ(d.get(), init_calls()[0].structure);
    EXPECT_EQ(24, init_calls()[0].size);
    EXPECT_TRUE(init_calls()[0].zeroed) << "init_fn must see the zero-filled block";
    EXPECT_EQ(0, log().failed_asserts);
}

TEST_F(Decode, ZeroSizeStructureIsNotAllocatedAndNoTlvIsLookedAt) {
    // A mapped TLV whose length differs from elem_sz (a copy would print)
    // and an unmapped one (reporting would turn the result into
    // TLV_RC_UNKNOWN_TYPE): neither may be looked at.
    TLVU_TABLE(t, 1) = {{0, 0, record_init, 0},
                        {ENTRY(1, 0, 0, 0, 0, nullptr), TLVU_END}};
    const Bytes array = array_of({tlv(1, {7}), tlv(9, {1, 2})});
    void *p = nullptr;
    EXPECT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(&p, array.data(), 0, TBL(t),
                                                          TLVU_CF_REPORT_UNKNOWN));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0, log().mallocs);
    EXPECT_TRUE(init_calls().empty());
    EXPECT_TRUE(log().errors.empty());
}

TEST_F(Decode, VariableArrayGrowsTheStructureByOneElementPerTlv) {
    // The array begins at offset 16, the end of the fixed part. Three TLVs of type 5 add 3 * 8
    // bytes, giving 40, and they are stored in order of arrival even though a TLV of type 1 comes
    // between the first two.
    TLVU_TABLE(t, 2) = {{16, 0, record_init, 0},
                        {ENTRY(1, 4, 0, TLVU_EF_ENDIAN, 0, nullptr),
                         ENTRY(5, 8, 16, TLVU_EF_VAR_ARRAY, 0, nullptr), TLVU_END}};
    const Bytes e0 = filler(8, 0x10), e1 = filler(8, 0x20), e2 = filler(8, 0x30);
    const Bytes array = array_of({tlv(5, e0), tlv(1, {0, 0, 0, 9}), tlv(5, e1), tlv(5, e2)});

    int32_t size = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(&size, array.data(), 0, TBL(t)));
    EXPECT_EQ(40, size);
    // A second decode with the same table starts its element count afresh.
    for (size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Decoded d(array, TBL(t));
        ASSERT_EQ(TLV_RC_OK, d.run());
        EXPECT_EQ(40u, log().live.at(d.get()));
        const uint8_t *s = d.as<uint8_t>();
        EXPECT_EQ(9u, read_at<uint32_t>(s, 0));
        EXPECT_EQ(e0, Bytes(s + 16, s + 24));
        EXPECT_EQ(e1, Bytes(s + 24, s + 32));
        EXPECT_EQ(e2, Bytes(s + 32, s + 40));
        EXPECT_EQ(3, t.entries[1].cur_idx);
        ASSERT_EQ(round, init_calls().size());
        EXPECT_EQ(40, init_calls().back().size);
    }
}

// A node followed in memory by its elements, each a node of its own type.
struct ChainNode {
    // The table has no entry for the second member; it merely makes a node 8 bytes long, so that
    // the element at offset 8 begins exactly where the next node does.
    uint32_t id;
    uint32_t more;
};

TEST_F(Decode, NestedElementsOfAVariableArrayGetRoomForTheirOwnGrowth) {
    // Three levels of one recursive table: each node's element (and that
    // element's own element) follows it, so the structure holds three nodes.
    static TLVU_TABLE(chain, 2) = {
        TLVU_HEADER(ChainNode, 0, nullptr),
        {ENTRY(1, 4, 0, TLVU_EF_ENDIAN, 0, nullptr),
         ENTRY(3, 8, 8, TLVU_EF_VAR_ARRAY, 0, TBL(chain)), TLVU_END}};
    // The arrays are built from the inside out, because each one is the value of a TLV in the
    // next. The size is the top node's 8 bytes, 8 for its element and 8 for the growth inside that
    // element, 24 in all.
    const Bytes leaf = array_of({tlv(1, be32(12))});
    const Bytes middle = array_of({tlv(1, be32(11)), tlv(3, leaf)});
    const Bytes array = array_of({tlv(1, be32(10)), tlv(3, middle)});

    Decoded d(array, TBL(chain));
    ASSERT_EQ(TLV_RC_OK, d.run());
    EXPECT_EQ(24u, log().live.at(d.get()));
    const ChainNode *nodes = d.as<ChainNode>();
    EXPECT_EQ(10u, nodes[0].id);
    EXPECT_EQ(11u, nodes[1].id);
    EXPECT_EQ(12u, nodes[2].id);
}

// Two slots of 4 bytes set the capacity at 2, and the member behind them would show both an
// overrun and a decode that went on too far.
struct Slots {
    uint32_t slot[2];
    uint32_t after;
};

TEST_F(Decode, FixedArrayOverflowStopsWithTheStructureHandedOver) {
    TLVU_TABLE(t, 2) = {TLVU_HEADER(Slots, 0, nullptr),
                        {TLVU_ARRAY(3, Slots, slot, TLVU_EF_ENDIAN),
                         TLVU_ENDIAN_FIELD(4, Slots, after), TLVU_END}};
    const Bytes array =
        array_of({tlv(3, be32(0x11)), tlv(3, be32(0x22)), tlv(3, be32(0x33)), tlv(4, be32(7))});
    Decoded d(array, TBL(t));
    // The third TLV of type 3 finds both slots taken. The decode stops there with a failed
    // assertion, and the caller owns a partly filled structure that still has to be released.
    EXPECT_EQ(TLV_RC_ARRAY_FULL, d.run());
    ASSERT_NE(nullptr, d.get());
    EXPECT_EQ(0x11u, d.as<Slots>()->slot[0]);
    EXPECT_EQ(0x22u, d.as<Slots>()->slot[1]);
    EXPECT_EQ(0u, d.as<Slots>()->after) << "TLVs after the full array are not decoded";
    EXPECT_EQ(2, t.entries[0].cur_idx);
    EXPECT_EQ(1, log().failed_asserts);
}

// Every decode starts the counters of all entries at 0, whatever the table
// held before (a declaration's leftovers, the count of an earlier decode),
// into caller memory and without init_fn as well.
TEST_F(Decode, EveryDecodeStartsTheCountersAtZero) {
    TLVU_TABLE(t, 2) = {TLVU_HEADER(Slots, 0, nullptr),
                        {TLVU_ARRAY(3, Slots, slot, TLVU_EF_ENDIAN),
                         TLVU_ENDIAN_FIELD(4, Slots, after), TLVU_END}};
    // Both leftovers are wrong in a way that would show: 7 exceeds the capacity of 2, so the first
    // element would be refused, and -3 would point before an array. The second belongs to a plain
    // field, whose counter is reset too.
    t.entries[0].cur_idx = 7;
    t.entries[1].cur_idx = -3;
    const Bytes two = array_of({tlv(3, be32(0x11)), tlv(4, be32(7)), tlv(3, be32(0x22))});
    const Bytes none = array_of({tlv(4, be32(8))});
    // The array without elements runs between two that have them, so a count of 0 must replace the
    // 2 of the decode before it. In the other array a TLV of type 4 separates the elements, and
    // the second one must still get index 1.
    for (const Bytes *array : {&two, &none, &two}) {
        Slots s{};
        void *p = &s;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(&p, array->data(), 0, TBL(t),
                                                              TLVU_CF_CALLER_MEM));
        EXPECT_EQ(array == &none ? 0 : 2, t.entries[0].cur_idx);
        EXPECT_EQ(0, t.entries[1].cur_idx);
        EXPECT_EQ(array == &none ? 0u : 0x22u, s.slot[1]);
    }
}

// The capacity is array_size / elem_sz rounded toward zero: 11 bytes hold
// two 4-byte elements, 12 hold three.
TEST_F(Decode, FixedArrayCapacityRoundsDown) {
    struct Three {
        uint32_t slot[3];
    };
    const Bytes array = array_of({tlv(3, be32(1)), tlv(3, be32(2)), tlv(3, be32(3))});
    for (int32_t array_size : {11, 12}) {
        TLVU_TABLE(t, 1) = {TLVU_HEADER(Three, 0, nullptr),
                            {TLVU_ARRAY(3, Three, slot, TLVU_EF_ENDIAN), TLVU_END}};
        // The macro took the size from the member, 12 bytes. The override leaves the structure at
        // three slots and lowers just the limit, so 11 / 4 = 2 makes the third TLV fail although
        // there is memory for it.
        t.entries[0].array_size = array_size;
        Decoded d(array, TBL(t));
        EXPECT_EQ(array_size == 11 ? TLV_RC_ARRAY_FULL : TLV_RC_OK, d.run()) << array_size;
        EXPECT_EQ(array_size == 11 ? 2 : 3, t.entries[0].cur_idx) << array_size;
    }
}

// ---- plain fields: byte order and length mismatches --------------------------------

TEST_F(Decode, PlainFieldsConvertByTheTlvLengthAndCopyTheShorterOfTheTwo) {
    struct Case {
        const char *what;
        int32_t elem_sz;
        uint32_t flags;
        Bytes value;
        Bytes stored;  // the field's leading bytes afterwards; the rest keep 0xEE
        Errors errors;
    };
    // Conversion comes before the copy and goes by the TLV's length. On a little-endian host the
    // value 00 01 00 02 becomes 02 00 01 00, and a 2-byte field receives 02 00. A 2-byte value in
    // a 4-byte field fills the first two bytes and leaves the other two as they were.
    const Case cases[] = {
        {"4-byte scalar", 4, TLVU_EF_ENDIAN, {0, 0, 1, 2}, host<uint32_t>(258), {}},
        {"2-byte value into a 4-byte scalar", 4, TLVU_EF_ENDIAN, {1, 2}, host<uint16_t>(258),
         {differs(4, 2)}},
        {"4-byte value into a 2-byte scalar", 2, TLVU_EF_ENDIAN, {0, 1, 0, 2},
         exact(host<uint32_t>(65538), 2), {differs(2, 4)}},
        {"8-byte value into a 4-byte scalar", 4, TLVU_EF_ENDIAN, {0, 0, 0, 0, 0, 0, 1, 2},
         exact(host<uint64_t>(258), 4), {differs(4, 8)}},
        {"2-byte scalar", 2, TLVU_EF_ENDIAN, {1, 2}, host<uint16_t>(258), {}},
        {"8-byte scalar", 8, TLVU_EF_ENDIAN, {1, 2, 3, 4, 5, 6, 7, 8},
         host<uint64_t>(0x0102030405060708ull), {}},
        {"3-byte value is never converted", 3, TLVU_EF_ENDIAN, {1, 2, 3}, {1, 2, 3}, {}},
        {"no flag keeps the wire order", 4, 0, {0, 0, 1, 2}, {0, 0, 1, 2}, {}},
        {"5 bytes into a 16-byte field", 16, 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5},
         {differs(16, 5)}},
        {"empty value stores nothing", 4, TLVU_EF_ENDIAN, {}, {}, {differs(4, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts with an empty error list, since the whole list is compared and a
        // mismatch in length adds a message.
        log().errors.clear();
        TLVU_TABLE(t, 1) = {{16, 0, nullptr, 0},
                            {ENTRY(1, c.elem_sz, 0, c.flags, 0, nullptr), TLVU_END}};
        const Bytes array = array_of({tlv(1, c.value)});
        Bytes s(16, 0xEE);
        // The expected bytes start as a copy of the 0xEE fill, so the comparison also covers every
        // byte that must stay untouched, up to all 16 when the value is empty.
        Bytes want = s;
        std::copy(c.stored.begin(), c.stored.end(), want.begin());
        void *p = s.data();
        // A length mismatch is reported in the log but does not fail the decode: the status stays
        // TLV_RC_OK in every row. Callers learn of it from the message alone.
        EXPECT_EQ(TLV_RC_OK,
                  tlvu_table_convert_tlv_to_struct(&p, array.data(), 0, TBL(t), TLVU_CF_CALLER_MEM));
        EXPECT_EQ(want, s);
        EXPECT_EQ(c.errors, log().errors);
    }
    EXPECT_EQ(0, log().mallocs);
}

// ---- unmapped types -------------------------------------------------------------------

struct TwoFields {
    uint32_t a;
    uint16_t c;
};

TEST_F(Decode, UnmappedTypesAreSkippedAndReportedOnlyOnRequest) {
    const Bytes array =
        array_of({tlv(1, {0, 0, 0, 5}), tlv(2, {0xFF, 0xFF}), tlv(3, {0, 6})});
    // Reporting changes the status and nothing else: the TLV after the unmapped one is still
    // stored, and no message is printed either way. TLV_RC_UNKNOWN_TYPE at the top level thus
    // comes with a completely decoded structure.
    for (uint32_t flags : {0u, uint32_t{TLVU_CF_REPORT_UNKNOWN}}) {
        SCOPED_TRACE(flags);
        TLVU_TABLE(t, 2) = {TLVU_HEADER(TwoFields, 0, nullptr),
                            {TLVU_ENDIAN_FIELD(1, TwoFields, a), TLVU_ENDIAN_FIELD(3, TwoFields, c),
                             TLVU_END}};
        Decoded d(array, TBL(t));
        EXPECT_EQ(flags != 0 ? TLV_RC_UNKNOWN_TYPE : TLV_RC_OK, d.run(flags));
        ASSERT_NE(nullptr, d.get());
        EXPECT_EQ(5u, d.as<TwoFields>()->a);
        EXPECT_EQ(6u, d.as<TwoFields>()->c) << "the rest of the array is decoded";
    }
    EXPECT_TRUE(log().errors.empty());
}

struct Inner {
    uint32_t v;
};
struct Outer {
    uint32_t first;
    Inner in;
    uint32_t after;
};

TEST_F(Decode, UnmappedTypeInsideANestedArrayEndsTheOuterDecodeWhenReported) {
    // The unmapped TLV comes first in the nested array, so a nested value
    // shows that the nested decode finished its own array.
    const Bytes nested = array_of({tlv(9, {1}), tlv(1, be32(7))});
    const Bytes array = array_of({tlv(5, nested), tlv(6, be32(8))});
    for (uint32_t flags : {0u, uint32_t{TLVU_CF_REPORT_UNKNOWN}}) {
        SCOPED_TRACE(flags);
        log().errors.clear();
        TLVU_TABLE(inner, 1) = {TLVU_HEADER(Inner, 0, nullptr),
                                {TLVU_ENDIAN_FIELD(1, Inner, v), TLVU_END}};
        TLVU_TABLE(t, 2) = {TLVU_HEADER(Outer, 0, nullptr),
                            {TLVU_NESTED(5, Outer, in, TBL(inner)), TLVU_ENDIAN_FIELD(6, Outer, after),
                             TLVU_END}};
        Decoded d(array, TBL(t));
        const int32_t rc = d.run(flags);
        ASSERT_NE(nullptr, d.get());
        EXPECT_EQ(7u, d.as<Outer>()->in.v);
        // The nested level finishes its array and returns TLV_RC_UNKNOWN_TYPE, but the outer level
        // treats any nested status other than success as a failure. It prints the subtable
        // message, passes the status up and stops, so the field after the nested one keeps its 0.
        if (flags != 0) {
            EXPECT_EQ(TLV_RC_UNKNOWN_TYPE, rc);
            EXPECT_EQ(0u, d.as<Outer>()->after);
            EXPECT_EQ(Errors{kBadSubtable}, log().errors);
        } else {
            EXPECT_EQ(TLV_RC_OK, rc);
            EXPECT_EQ(8u, d.as<Outer>()->after);
            EXPECT_TRUE(log().errors.empty());
        }
    }
}

// ---- byte limits ------------------------------------------------------------------------

TEST_F(Decode, ByteLimitIsCheckedBeforeAnythingIsAllocatedOrRead) {
    struct Case {
        const char *what;
        Bytes array;
        int32_t alloc;
        int32_t rc;
        Errors errors;
    };
    // The array is 4 bytes of count word, 4 of header and 2 of value. The limits 9, 7 and 3 each
    // end inside a different one of these parts.
    const Bytes ten = array_of({tlv(1, {0xAB, 0xCD})});
    // Headers claiming 65532 or more bytes: the element extent is 4 + length,
    // which a 16-bit sum would wrap to 0..3.
    const Bytes claims_65535 = concat({be32(1), header(2, 0xFFFF), Bytes(4, 0x55)});
    const Bytes claims_65532 = concat({be32(1), header(2, 0xFFFC), Bytes(4, 0x55)});
    const Case cases[] = {
        {"no limit", ten, 0, TLV_RC_OK, {}},
        {"negative limit is no limit", ten, -1, TLV_RC_OK, {}},
        {"limit equal to the size", ten, 10, TLV_RC_OK, {}},
        {"limit cuts the value", ten, 9, TLV_RC_TRUNCATED, {truncated(kSizePass, 9, 10)}},
        {"limit cuts the header", ten, 7, TLV_RC_TRUNCATED, {truncated(kSizePass, 7, 4)}},
        {"limit cuts the count word", ten, 3, TLV_RC_TRUNCATED, {truncated(kDecoder, 3, 4)}},
        {"one byte", ten, 1, TLV_RC_TRUNCATED, {truncated(kDecoder, 1, 4)}},
        {"length 65535", claims_65535, 12, TLV_RC_TRUNCATED,
         {truncated(kSizePass, 12, 4 + 4 + 65535)}},
        {"length 65532", claims_65532, 12, TLV_RC_TRUNCATED,
         {truncated(kSizePass, 12, 4 + 4 + 65532)}},
    };
    TLVU_TABLE(t, 2) = {{16, 0, record_init, 0},
                        {ENTRY(1, 2, 0, 0, 0, nullptr),
                         ENTRY(2, 16, 0, 0, 0, nullptr), TLVU_END}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log().errors.clear();
        init_calls().clear();
        // The counter runs on through all rows, and the accepted ones do allocate. A refused row
        // is therefore compared with the value just before it, not with 0.
        const int mallocs_before = log().mallocs;
        // The buffer is cut to the limit, so reading beyond the limit also means reading beyond
        // the vector. Limits of 0 and -1 mean no limit and keep the whole array; converting -1 to
        // size_t would give a huge number instead.
        const size_t visible = c.alloc > 0 ? std::min(c.array.size(), static_cast<size_t>(c.alloc))
                                           : c.array.size();
        const Bytes buf = exact(c.array, visible);
        Decoded d(buf, TBL(t), c.alloc);
        EXPECT_EQ(c.rc, d.run());
        EXPECT_EQ(c.errors, log().errors);
        if (c.rc == TLV_RC_OK) {
            ASSERT_NE(nullptr, d.get());
            EXPECT_EQ(Bytes({0xAB, 0xCD}), Bytes(d.as<uint8_t>(), d.as<uint8_t>() + 2));
        } else {
            EXPECT_EQ(nullptr, d.get());
            EXPECT_EQ(mallocs_before, log().mallocs);
            EXPECT_TRUE(init_calls().empty());
        }
    }
}

TEST_F(Decode, NestedArrayIsBoundedByItsTlvLength) {
    struct Case {
        const char *what;
        Bytes nested;
        std::string nested_error;
    };
    // The third value is 8 bytes long, a count word and a header, while its element claims 16
    // more: 4 + 4 + 16 = 24. The first two cannot even supply the 4 bytes of the count word.
    const Case cases[] = {
        {"empty value", {}, truncated(kDecoder, 0, 4)},
        {"value shorter than a count word", {0, 0}, truncated(kDecoder, 2, 4)},
        {"element claims more than the value", concat({be32(1), header(1, 16)}),
         truncated(kSizePass, 8, 24)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // This also drops what the previous round's destructor caused to be printed: it sizes the
        // same array again to release the block, and the sizing logs the bad nested array once
        // more.
        log().errors.clear();
        TLVU_TABLE(inner, 1) = {TLVU_HEADER(Inner, 0, nullptr),
                                {TLVU_FIELD(1, Inner, v, 0), TLVU_END}};
        TLVU_TABLE(t, 2) = {TLVU_HEADER(Outer, 0, nullptr),
                            {TLVU_ENDIAN_FIELD(4, Outer, first), TLVU_NESTED(5, Outer, in, TBL(inner)),
                             TLVU_END}};
        // The nested TLV ends the allocation: reading past its length is an
        // overflow.
        const Bytes array = array_of({tlv(4, be32(3)), tlv(5, c.nested)});
        Decoded d(array, TBL(t));
        EXPECT_EQ(TLV_RC_TRUNCATED, d.run());
        // The outer sizing does not fail on a bad nested array, so the structure is already
        // allocated when the nested decode finds the error. The field stored before it is kept and
        // the nested one stays zero.
        ASSERT_NE(nullptr, d.get());
        EXPECT_EQ(3u, d.as<Outer>()->first);
        EXPECT_EQ(0u, d.as<Outer>()->in.v);
        // The list is searched, not compared as a whole, because sizing the outer array walks the
        // nested one as well and can add a message of its own. What is fixed is that the subtable
        // message comes last.
        EXPECT_TRUE(contains(log().errors, c.nested_error)) << ::testing::PrintToString(log().errors);
        ASSERT_FALSE(log().errors.empty());
        EXPECT_EQ(kBadSubtable, log().errors.back());
    }
}

// ---- groups -----------------------------------------------------------------------------

struct Group {
    // The group's value packs the members one after another, 2 + 4 + 2 = 8 bytes, whereas the
    // structure may have padding between them. Each member is therefore placed by its own offset,
    // not by copying the value in one piece.
    uint16_t a;
    uint32_t b;
    uint16_t c;
};

TEST_F(Decode, GroupValueIsSpreadOverItsMembers) {
    // Field images of a structure that starts as 0xEE bytes with c = 11 22.
    auto image = [](const Bytes &a, const Bytes &b, const Bytes &c) {
        Bytes s(sizeof(Group), 0xEE);
        // The third member starts with two different bytes for a reason: if it were converted
        // without having been reached, 11 22 would turn into 22 11. With the 0xEE fill a swap
        // would be invisible.
        s[offsetof(Group, c)] = 0x11;
        s[offsetof(Group, c) + 1] = 0x22;
        std::copy(a.begin(), a.end(), s.begin() + offsetof(Group, a));
        std::copy(b.begin(), b.end(), s.begin() + offsetof(Group, b));
        std::copy(c.begin(), c.end(), s.begin() + offsetof(Group, c));
        return s;
    };
    const Bytes full = {0, 1, 0, 0, 0, 2, 0, 3};
    struct Case {
        const char *what;
        uint32_t head_flags;
        Bytes value;
        Bytes want;
    };
    // The flag on the head decides for the whole group, as the members carry none of their own. A
    // value that is too short or too long is no error here: the status stays TLV_RC_OK and no
    // mismatch is logged.
    const Case cases[] = {
        {"network order", TLVU_EF_ENDIAN, full,
         image(host<uint16_t>(1), host<uint32_t>(2), host<uint16_t>(3))},
        {"longer value: extra bytes unread", TLVU_EF_ENDIAN, concat({full, {0xFF, 0xFF}}),
         image(host<uint16_t>(1), host<uint32_t>(2), host<uint16_t>(3))},
        {"no conversion without the flag on the head", 0, full,
         image({0, 1}, {0, 0, 0, 2}, {0, 3})},
        // b is reached in part: the bytes present are stored and the whole
        // field is converted; c is neither written nor converted.
        // b holds 00 00 07 EE, read as a network-order number.
        {"short value", TLVU_EF_ENDIAN, {0, 1, 0, 0, 7},
         image(host<uint16_t>(1), host_order(Bytes{0, 0, 7, 0xEE}, Bytes{0xEE, 7, 0, 0}), {})},
        {"short value, no conversion", 0, {0, 1, 0, 0, 7}, image({0, 1}, {0, 0, 7}, {})},
        // a holds 05 EE, read as a network-order number.
        {"one byte", TLVU_EF_ENDIAN, {5}, image(host_order(Bytes{5, 0xEE}, Bytes{0xEE, 5}), {}, {})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last entry names the third member again under type 8, which sets where the group
        // ends. The length must be 2 + 4 + 2 = 8; counting that entry in would make it 10.
        TLVU_TABLE(t, 4) = {TLVU_HEADER(Group, 0, nullptr),
                            {TLVU_GROUP_HEAD(7, Group, a, c.head_flags),
                             TLVU_GROUP_MEMBER(7, Group, b), TLVU_GROUP_MEMBER(7, Group, c),
                             TLVU_ENDIAN_FIELD(8, Group, c), TLVU_END}};
        const Bytes array = array_of({tlv(7, c.value)});
        Bytes s = image({}, {}, {});
        void *p = s.data();
        EXPECT_EQ(TLV_RC_OK,
                  tlvu_table_convert_tlv_to_struct(&p, array.data(), 0, TBL(t), TLVU_CF_CALLER_MEM));
        EXPECT_EQ(c.want, s);
        EXPECT_EQ(8, t.entries[0].group_len);
    }
    EXPECT_TRUE(log().errors.empty());
    EXPECT_EQ(0, log().failed_asserts);
}

struct HeadAfterMember {
    uint32_t before;
    uint16_t head;
};

TEST_F(Decode, GroupMemberMayLieBeforeItsHeadInTheStructure) {
    TLVU_TABLE(t, 2) = {TLVU_HEADER(HeadAfterMember, 0, nullptr),
                        {TLVU_GROUP_HEAD(7, HeadAfterMember, head, TLVU_EF_ENDIAN),
                         TLVU_GROUP_MEMBER(7, HeadAfterMember, before), TLVU_END}};
    // The value follows the order of the table entries, not that of the addresses: 00 01 goes to
    // head, the first entry, and 00 00 00 02 to before, although before has the lower offset.
    const Bytes array = array_of({tlv(7, {0, 1, 0, 0, 0, 2})});
    Decoded d(array, TBL(t));
    EXPECT_EQ(TLV_RC_OK, d.run());
    ASSERT_NE(nullptr, d.get());
    EXPECT_EQ(1u, d.as<HeadAfterMember>()->head);
    EXPECT_EQ(2u, d.as<HeadAfterMember>()->before);
}

// ---- user-defined values -------------------------------------------------------------------

struct WithUserDef {
    uint32_t x;
    uint32_t cells[2];
};

TEST_F(Decode, UserDefinedValuesGoToFromTlvFnWhoseStatusIsIgnored) {
    // Type 6 has no callback and its TLV is passed over without an error, which is why four
    // user-defined TLVs give three recorded calls. Type 7 is an array of 8 / 4 = 2 elements.
    TLVU_TABLE(t, 4) = {
        TLVU_HEADER(WithUserDef, 0, nullptr),
        {TLVU_USERDEF(4, TLVU_EF_ENDIAN, nullptr, record_from, nullptr),
         TLVU_USERDEF(6, 0, nullptr, nullptr, nullptr),
         TLVU_ENTRY(7, 4, offsetof(WithUserDef, cells), TLVU_EF_ARRAY | TLVU_EF_USERDEF, nullptr,
                    record_from, nullptr, nullptr, 8, nullptr),
         TLVU_ENDIAN_FIELD(5, WithUserDef, x), TLVU_END}};
    const Bytes array = array_of({tlv(4, {0xAA, 0xBB, 0xCC}), tlv(6, {1}), tlv(7, {2}),
                                  tlv(7, {}), tlv(5, be32(42))});
    Decoded d(array, TBL(t));
    ASSERT_EQ(TLV_RC_OK, d.run());
    ASSERT_NE(nullptr, d.get());
    uint8_t *s = d.as<uint8_t>();
    const uint8_t *a = array.data();
    ASSERT_EQ(3u, from_calls().size());
    // Outside an array: the whole structure.
    EXPECT_EQ(s, from_calls()[0].target);
    // The value starts after the count word and the first header, 4 + 4 bytes. Lengths and
    // addresses are those of the input itself: the callback gets no converted copy, just the
    // endian argument, 1 when the entry has TLVU_EF_ENDIAN and 0 when not.
    EXPECT_EQ(a + 8, from_calls()[0].value);
    EXPECT_EQ(3, from_calls()[0].length);
    EXPECT_EQ(1, from_calls()[0].endian);
    // Array elements: each element's own address.
    EXPECT_EQ(s + offsetof(WithUserDef, cells), from_calls()[1].target);
    // The offset is the count word, the TLV of type 4 with 4 + 3 bytes, that of type 6 with 4 + 1,
    // and this TLV's own header: 4 + 7 + 5 + 4 = 20.
    EXPECT_EQ(a + 4 + 7 + 5 + 4, from_calls()[1].value);
    EXPECT_EQ(1, from_calls()[1].length);
    EXPECT_EQ(0, from_calls()[1].endian);
    EXPECT_EQ(s + offsetof(WithUserDef, cells) + 4, from_calls()[2].target);
    // An empty TLV still calls the function and still uses up an element, so the counter ends at
    // 2.
    EXPECT_EQ(0, from_calls()[2].length);
    EXPECT_EQ(2, t.entries[2].cur_idx);
    EXPECT_EQ(42u, d.as<WithUserDef>()->x) << "the decode went on after the callbacks";
}

// ---- nested structures ------------------------------------------------------------------

struct Leaf {
    uint32_t v;
};
struct Middle {
    uint16_t w;
    Leaf leaf;
};
struct Top {
    uint32_t id;
    Middle mid;
};

TEST_F(Decode, EachNestingLevelUsesItsOwnTablesByteOrder) {
    // Network order, then host order, then network order again.
    TLVU_TABLE(leaf, 1) = {TLVU_HEADER(Leaf, 0, record_init),
                           {TLVU_ENDIAN_FIELD(1, Leaf, v), TLVU_END}};
    TLVU_TABLE(middle, 2) = {TLVU_HEADER(Middle, TLVU_TF_HOST_ORDER, record_init),
                             {TLVU_ENDIAN_FIELD(2, Middle, w), TLVU_NESTED(3, Middle, leaf, TBL(leaf)),
                              TLVU_END}};
    TLVU_TABLE(top, 2) = {TLVU_HEADER(Top, 0, record_init),
                          {TLVU_ENDIAN_FIELD(1, Top, id), TLVU_NESTED(2, Top, mid, TBL(middle)),
                           TLVU_END}};
    const Bytes leaf_tlvs = array_of({tlv(1, {0, 0, 1, 2})});
    // TLVU_TF_HOST_ORDER concerns the count word and the headers of the table's own array, which
    // the false arguments write in host order. The header that carries this array belongs to the
    // top level and is in network order, as is the array of the leaf inside it.
    const Bytes middle_tlvs =
        array_of({tlv(2, {0x12, 0x34}, false), tlv(3, leaf_tlvs, false)}, false);
    const Bytes array = array_of({tlv(1, {0, 0, 0, 7}), tlv(2, middle_tlvs)});
    Decoded d(array, TBL(top));
    ASSERT_EQ(TLV_RC_OK, d.run());
    ASSERT_NE(nullptr, d.get());
    Top *s = d.as<Top>();
    EXPECT_EQ(7u, s->id);
    EXPECT_EQ(0x1234u, s->mid.w);  // values stay in network order under a host-order table
    EXPECT_EQ(258u, s->mid.leaf.v);
    // The callbacks run from the outside in, each level being initialised before its fields are
    // decoded. For a nested structure init_fn gets an address inside the one block, so it must not
    // treat the pointer as an allocation of its own.
    ASSERT_EQ(3u, init_calls().size());
    EXPECT_EQ(s, init_calls()[0].structure);
    EXPECT_EQ(static_cast<int32_t>(sizeof(Top)), init_calls()[0].size);
    EXPECT_EQ(&s->mid, init_calls()[1].structure);
    EXPECT_EQ(static_cast<int32_t>(sizeof(Middle)), init_calls()[1].size);
    EXPECT_EQ(&s->mid.leaf, init_calls()[2].structure);
    EXPECT_EQ(static_cast<int32_t>(sizeof(Leaf)), init_calls()[2].size);
    EXPECT_EQ(1, log().mallocs) << "nested structures are decoded in place";
    EXPECT_EQ(0, log().failed_asserts);
}

// ---- caller-supplied structures and refusals -------------------------------------------

struct Three {
    uint32_t a, b, c;
};

TEST_F(Decode, CallerStructureKeepsTheFieldsTheArrayDoesNotCarry) {
    const Bytes array = array_of({tlv(2, be32(0x0B))});
    // The call flag is only checked against the pointer: a mismatch is
    // asserted and the decode goes on.
    for (uint32_t flags : {uint32_t{TLVU_CF_CALLER_MEM}, 0u}) {
        SCOPED_TRACE(flags);
        init_calls().clear();
        const int asserts_before = log().failed_asserts;
        TLVU_TABLE(t, 3) = {TLVU_HEADER(Three, 0, record_init),
                            {TLVU_ENDIAN_FIELD(1, Three, a), TLVU_ENDIAN_FIELD(2, Three, b),
                             TLVU_ENDIAN_FIELD(3, Three, c), TLVU_END}};
        // The fill value tells a field that was left alone from one that was cleared. Nothing
        // zeroes a caller's structure: one that needs defaults must be filled before the call or
        // by init_fn, which runs here as well.
        Three s{0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A};
        void *p = &s;
        EXPECT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(&p, array.data(), 0, TBL(t), flags));
        EXPECT_EQ(&s, p);
        EXPECT_EQ(0x5A5A5A5Au, s.a);
        EXPECT_EQ(0x0Bu, s.b);
        EXPECT_EQ(0x5A5A5A5Au, s.c);
        EXPECT_EQ(0, log().mallocs);
        ASSERT_EQ(1u, init_calls().size());
        EXPECT_EQ(&s, init_calls()[0].structure);
        EXPECT_EQ(static_cast<int32_t>(sizeof(Three)), init_calls()[0].size);
        // With the flag given the count of failed assertions stays the same; without it the
        // non-null pointer adds one. The decode itself gives the same result both times.
        EXPECT_EQ(asserts_before + (flags != 0 ? 0 : 1), log().failed_asserts);
    }
}

TEST_F(Decode, NullArgumentsAreRefusedWithoutTouchingAnything) {
    TLVU_TABLE(t, 1) = {TLVU_HEADER(Three, 0, record_init),
                        {TLVU_ENDIAN_FIELD(1, Three, a), TLVU_END}};
    const Bytes array = array_of({tlv(1, be32(1))});
    void *p = nullptr;
    // The pointer and the size start with values that a refused call must leave alone, so neither
    // can be read as a result. Each of the six calls has exactly one null argument and fails one
    // assertion.
    int32_t size = -7;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_convert_tlv_to_struct(nullptr, array.data(), 0, TBL(t), 0));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_convert_tlv_to_struct(&p, nullptr, 0, TBL(t), 0));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_convert_tlv_to_struct(&p, array.data(), 0, nullptr, 0));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_get_struct_size_from_tlv(nullptr, array.data(), 0, TBL(t)));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_get_struct_size_from_tlv(&size, nullptr, 0, TBL(t)));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_get_struct_size_from_tlv(&size, array.data(), 0, nullptr));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(-7, size);
    EXPECT_EQ(6, log().failed_asserts);
    EXPECT_EQ(0, log().mallocs);
    EXPECT_TRUE(init_calls().empty());
    EXPECT_TRUE(log().errors.empty());
}

TEST_F(Decode, NegativeCountIsRefusedWhileTheSizePassReportsTheTableSize) {
    TLVU_TABLE(t, 1) = {TLVU_HEADER(Three, 0, record_init),
                        {TLVU_ENDIAN_FIELD(1, Three, a), TLVU_END}};
    // As an int32_t this count word is -2147483648. The decoder refuses it, whereas the size
    // function takes it like an empty array and succeeds, so a successful sizing does not mean
    // that the array can be decoded.
    const Bytes array = be32(0x80000000u);  // nothing follows the count word
    void *p = nullptr;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_convert_tlv_to_struct(&p, array.data(), 0, TBL(t), 0));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0, log().mallocs);
    EXPECT_TRUE(init_calls().empty());
    EXPECT_GE(log().failed_asserts, 1);
    int32_t size = 0;
    EXPECT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(&size, array.data(), 0, TBL(t)));
    EXPECT_EQ(static_cast<int32_t>(sizeof(Three)), size);
}

TEST_F(Decode, GrowthBeyondInt32IsRefusedBeforeAllocating) {
    // Two elements of 0x40000000 bytes make 0x80000000, one more than an int32_t can hold, even
    // before the 16 fixed bytes are added. The TLVs are empty: growth goes by the element size, so
    // a few bytes of input can ask for this much.
    TLVU_TABLE(t, 1) = {{16, 0, record_init, 0},
                        {ENTRY(5, 0x40000000, 16, TLVU_EF_VAR_ARRAY, 0, nullptr),
                         TLVU_END}};
    const Bytes array = array_of({tlv(5, {}), tlv(5, {})});
    void *p = nullptr;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_convert_tlv_to_struct(&p, array.data(), 0, TBL(t), 0));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0, log().mallocs);
    EXPECT_TRUE(init_calls().empty());
}

// A decode's element counters take a word per array entry (or per entry of
// a short span of them) on the stack of the outermost call, 1024 words in
// all levels together.  Counters that do not fit are refused before
// anything is allocated or written: a table of 550 arrays, every fourth of
// 2200 entries, and an outer level that fits with a nested one that does
// not.
TEST_F(Decode, CountersThatDoNotFitAreRefusedBeforeAnythingIsStored) {
    // The arguments are the structure size and the number of entries, each entry taking 4 bytes.
    // The outer structure adds room for the nested one at offset 4 * 450, behind its own arrays.
    // Entry i answers to type i + 1, hence type 451 for the nested entry 450.
    tlvtest::RuntimeTable spread(4 * 2200, 2200), inner(4 * 600, 600);
    tlvtest::RuntimeTable outer(4 * 450 + 4 * 600, 451);
    for (int i = 0; i < 2200; ++i) {
        if (i % 4 == 0)
            spread.fixed_array(i, 4 * i, 1);
        else
            spread.plain(i, 4, 4 * i);
    }
    for (int i = 0; i < 600; ++i) inner.fixed_array(i, 4 * i, 1);
    for (int i = 0; i < 450; ++i) outer.fixed_array(i, 4 * i, 1);
    outer.nested(450, 4 * 450, inner);
    const Bytes nested = tlv(451, array_of({tlv(1, be32(5))}));
    struct Case {
        const char *what;
        tlvu_template_table *table;
        Bytes array;
        unsigned need;
    };
    // The 550 spread arrays need 1100 words, two for each, although one apiece would fit in 1024.
    // In the second table neither level is too large alone, but the outer 450 and the nested 600
    // are held at once, 1050 together.
    const Case cases[] = {
        {"550 arrays among 2200 entries", spread.get(), array_of({tlv(1, be32(7))}), 1100},
        {"a nested level that does not fit", outer.get(), array_of({tlv(1, be32(7)), nested}),
         1050},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The table check accepts both tables, so it gives no warning of this limit. The refusal
        // that follows depends on the counters needed for the decode, not on a malformed entry.
        ASSERT_EQ(TLV_RC_OK, tlvu_table_check(c.table, nullptr));
        for (bool caller_memory : {false, true}) {
            log().reset();
            // The caller's memory is filled so that a single stored byte would show. In the nested
            // case this matters most, since the array starts with a TLV that the outer level could
            // have stored before reaching the nested one.
            std::vector<uint8_t> memory(static_cast<size_t>(c.table->struct_size), 0xA5);
            void *p = caller_memory ? memory.data() : nullptr;
            EXPECT_EQ(TLV_RC_ERROR,
                      tlvu_table_convert_tlv_to_struct(&p, c.array.data(),
                                                       static_cast<int32_t>(c.array.size()),
                                                       c.table,
                                                       caller_memory ? TLVU_CF_CALLER_MEM : 0));
            EXPECT_EQ(caller_memory ? memory.data() : nullptr, p);
            EXPECT_EQ(0, log().mallocs);
            // The nested need is thus found before the first TLV is stored, and a refused caller
            // still has the old contents. With library memory the vector is not passed in, and the
            // null pointer and the malloc count carry the proof.
            EXPECT_TRUE(std::all_of(memory.begin(), memory.end(),
                                    [](uint8_t b) { return b == 0xA5; }));
            char message[200];
            std::snprintf(message, sizeof message,
                          "%s: the element counters of this array and the arrays nested in it "
                          "need %u words, more than the 1024 left\n",
                          kDecoder, c.need);
            EXPECT_EQ(Errors{message}, log().errors);
        }
    }
}

// ---- the size pass on its own -------------------------------------------------------

TEST_F(Decode, StructSizeFromTlvAddsTheGrowthOfVariableParts) {
    // Inner: 8 bytes plus 4 per TLV of type 2.  Outer: 16 bytes plus 8 per
    // TLV of type 5, 4 per TLV of type 7 (both array flags) and the growth
    // of the nested structure of type 6; type 8 is a plain field, and its
    // variable array after it is never found.
    TLVU_TABLE(inner, 1) = {{8, 0, nullptr, 0},
                            {ENTRY(2, 4, 8, TLVU_EF_VAR_ARRAY, 0, nullptr), TLVU_END}};
    TLVU_TABLE(t, 6) = {
        {16, 0, nullptr, 0},
        {ENTRY(1, 4, 0, 0, 0, nullptr),
         ENTRY(8, 4, 4, 0, 0, nullptr),
         ENTRY(5, 8, 16, TLVU_EF_VAR_ARRAY, 0, nullptr),
         ENTRY(6, 8, 8, 0, 0, TBL(inner)),
         ENTRY(7, 4, 16, TLVU_EF_ARRAY | TLVU_EF_VAR_ARRAY, 4, nullptr),
         ENTRY(8, 2, 16, TLVU_EF_VAR_ARRAY, 0, nullptr), TLVU_END}};
    const Bytes var = tlv(5, filler(8));
    // The nested array holds two elements of 4 bytes, so it grows the inner structure by 8. Only
    // this growth is added to the outer size, because the inner structure's fixed 8 bytes already
    // lie within the outer 16.
    const Bytes nested2 = tlv(6, array_of({tlv(2, {1, 2, 3, 4}), tlv(2, {5, 6, 7, 8})}));
    struct Case {
        const char *what;
        Bytes array;
        uint32_t alloc;
        int32_t rc;
        int32_t size;
        Errors errors;
    };
    // In the limit row each TLV takes 12 bytes, so the third would end at 40 with 39 allowed. The
    // two before it have been counted, and 16 + 8 + 8 = 32 is reported together with
    // TLV_RC_TRUNCATED.
    const Case cases[] = {
        {"empty array", be32(0), 0, TLV_RC_OK, 16, {}},
        {"plain and unmapped TLVs add nothing", array_of({tlv(1, {1, 2, 3, 4}), tlv(9, {1})}), 0,
         TLV_RC_OK, 16, {}},
        {"three variable elements", array_of({var, var, var}), 0, TLV_RC_OK, 40, {}},
        {"both array flags count as variable", array_of({tlv(7, {}), tlv(7, {}), tlv(7, {})}), 0,
         TLV_RC_OK, 28, {}},
        {"nested growth", array_of({nested2, var}), 0, TLV_RC_OK, 16 + 8 + 8, {}},
        {"failing nested array adds nothing", array_of({tlv(6, {}), var}), 0, TLV_RC_OK, 24,
         {truncated(kSizePass, 0, 4)}},
        {"limit: the size counted so far", array_of({var, var, var}), 4 + 12 + 12 + 11,
         TLV_RC_TRUNCATED, 32, {truncated(kSizePass, 39, 40)}},
        {"limit below the count word", array_of({var}), 3, TLV_RC_TRUNCATED, 16,
         {truncated(kSizePass, 3, 4)}},
        {"negative count", be32(0xFFFFFFFFu), 0, TLV_RC_OK, 16, {}},
        {"a variable array behind a plain field of its type adds nothing",
         array_of({tlv(8, {1, 2, 3, 4}), var}), 0, TLV_RC_OK, 24, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log().errors.clear();
        const Bytes buf = exact(c.array, c.alloc > 0 ? std::min<size_t>(c.alloc, c.array.size())
                                                     : c.array.size());
        // The start value -1 shows that a size is stored in every row, the truncated ones
        // included. A caller has to look at the status, because a size alone does not tell whether
        // the whole array was counted.
        int32_t size = -1;
        EXPECT_EQ(c.rc, tlvu_table_get_struct_size_from_tlv(&size, buf.data(), c.alloc, TBL(t)));
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(c.errors, log().errors);
    }
    EXPECT_EQ(0, log().mallocs);

    // A table with more variable arrays, each of its own type.
    TLVU_TABLE(many, 6) = {{4, 0, nullptr, 0},
                           {ENTRY(1, 4, 0, 0, 0, nullptr),
                            ENTRY(11, 1, 4, TLVU_EF_VAR_ARRAY, 0, nullptr),
                            ENTRY(12, 2, 4, TLVU_EF_VAR_ARRAY, 0, nullptr),
                            ENTRY(13, 3, 4, TLVU_EF_VAR_ARRAY, 0, nullptr),
                            ENTRY(14, 4, 4, TLVU_EF_VAR_ARRAY, 0, nullptr),
                            ENTRY(15, 5, 4, TLVU_EF_VAR_ARRAY, 0, nullptr), TLVU_END}};
    // The TLVs come out of table order, one type occurs twice, and types 12 and 14 are absent.
    // Each empty TLV adds its entry's element size, and the plain field of type 1 adds nothing: 4
    // + 5 + 1 + 3 + 5 = 18.
    const Bytes each = array_of({tlv(15, {}), tlv(1, {}), tlv(11, {}), tlv(13, {}), tlv(15, {})});
    int32_t size = -1;
    EXPECT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(&size, each.data(), 0, TBL(many)));
    EXPECT_EQ(4 + 5 + 1 + 3 + 5, size);
}

}  // namespace
}  // namespace test_decode
