// SPDX-License-Identifier: MIT
// Encoded size of a structure under a table: what every kind of entry adds,
// which callbacks are asked and with which addresses, the entries whose
// flags combine badly, and sizes that do not fit in 32 bits.
#include <tlv/template.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "support/hook_recorder.hpp"

namespace test_size {
namespace {

// What the callbacks of these tests were asked, reset before every test.
struct SizeCalls {
    // Addresses in call order, so a test can check which structure was asked, how often and in
    // what sequence.
    std::vector<void *> count_sources;
    // Filled by both fixed_length and blob_length.
    std::vector<void *> length_sources;
    int32_t count = 0;   // what count_of returns
    int32_t length = 0;  // what fixed_length returns
};

// The count and length callbacks receive only an address, so their settings and records live in
// one function-local static that the tests reach through this accessor.
SizeCalls &calls() {
    static SizeCalls c;
    return c;
}

int32_t count_of(void *structure) {
    calls().count_sources.push_back(structure);
    return calls().count;
}

int32_t fixed_length(void *source) {
    calls().length_sources.push_back(source);
    return calls().length;
}

// A value whose length lies in its first byte.
struct Blob {
    uint8_t len;
    uint8_t data[7];
};

// The result depends on the bytes at the address passed in, so a wrong element address shows up in
// the total as well as in length_sources.
int32_t blob_length(void *source) {
    calls().length_sources.push_back(source);
    return static_cast<Blob *>(source)->len;
}

// Only fills the to_tlv_fn slot. It leaves its output arguments unset, which is enough because
// these tests compute sizes and encode nothing.
int32_t never_encoded(void *, int32_t, void **, int32_t *, uint8_t *) { return 0; }

class TableSize : public tlvtest::EngineTest {
protected:
    // The static record outlives each test object, so without this reset a test would see the
    // addresses and return values left by the one before it.
    void SetUp() override {
        EngineTest::SetUp();
        calls() = SizeCalls{};
    }
};

struct Plain {
    uint16_t a;
    uint32_t b;
};

TEST_F(TableSize, NullTableIsZeroAndEmptyTableIsTheCountWord) {
    static TLVU_TABLE(empty, 0) = {TLVU_HEADER(Plain, 0, nullptr), {TLVU_END}};
    Plain s{};
    EXPECT_EQ(0, tlvu_table_size(nullptr, &s));
    EXPECT_EQ(4, tlvu_table_size(TLVU_TABLE_PTR(empty), &s));
    // With no entries there is nothing to look up in the structure, so a null one gives the same 4
    // bytes.
    EXPECT_EQ(4, tlvu_table_size(TLVU_TABLE_PTR(empty), nullptr));
}

TEST_F(TableSize, PlainEntriesAddFourPlusTheirSize) {
    // The third entry has size zero and still costs its 4-byte type and length header.
    static TLVU_TABLE(t, 3) = {TLVU_HEADER(Plain, 0, nullptr),
                               {TLVU_ENDIAN_FIELD(1, Plain, a), TLVU_FIELD(2, Plain, b, 0),
                                TLVU_ENTRY(3, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                           nullptr),
                                TLVU_END}};
    Plain s{};
    // 4 + (4 + 2) + (4 + 4) + (4 + 0); without callbacks the structure
    // is not needed.
    EXPECT_EQ(22, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
    EXPECT_EQ(22, tlvu_table_size(TLVU_TABLE_PTR(t), nullptr));
    EXPECT_TRUE(log().errors.empty());
}

TEST_F(TableSize, FixedArrayCountsArraySizeOverElementSize) {
    struct Case {
        int32_t elem_sz, array_size, size;
    };
    // The element count is a whole-number division: 7 / 2 gives 3 and 1 / 2 gives 0. An element
    // size of zero has to yield no elements instead of a division by zero.
    const Case cases[] = {
        {2, 6, 4 + 3 * 6},  // three elements
        {2, 7, 4 + 3 * 6},  // a partial element is not counted
        {2, 1, 4},          // room for none
        {0, 6, 4},          // elements of no size: none
        {4, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "elem_sz " << c.elem_sz << " array_size "
                                        << c.array_size);
        // Not static, unlike the tables with fixed contents: a static local is initialised once,
        // so every later case would still be sized with the first case's numbers.
        TLVU_TABLE(t, 1) = {TLVU_HEADER(Plain, 0, nullptr),
                            {TLVU_ENTRY(5, c.elem_sz, 0, TLVU_EF_ARRAY | TLVU_EF_ENDIAN, nullptr,
                                        nullptr, nullptr, nullptr, c.array_size, nullptr),
                             TLVU_END}};
        EXPECT_EQ(c.size, tlvu_table_size(TLVU_TABLE_PTR(t), nullptr));
    }
}

// The count comes first so that items has a different address from the structure, which lets the
// test tell which of the two count_of was given.
struct Var {
    int32_t n;
    uint16_t items[1];
};

TEST_F(TableSize, VariableArrayCountsWhatCountFnReturns) {
    struct Case {
        tlvu_count_fn count_fn;
        int32_t count, size;
    };
    const Case cases[] = {
        {nullptr, 3, 4},            // no count_fn: no elements
        {count_of, 0, 4},
        {count_of, -5, 4},          // a negative count is none
        {count_of, 3, 4 + 3 * 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        // Clears the addresses of the previous case, because the check below expects exactly one
        // entry.
        calls() = SizeCalls{};
        calls().count = c.count;
        TLVU_TABLE(t, 1) = {TLVU_HEADER(Var, 0, nullptr),
                            {TLVU_VAR_ARRAY(5, Var, items, TLVU_EF_ENDIAN, c.count_fn), TLVU_END}};
        Var s{};
        EXPECT_EQ(c.size, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
        if (c.count_fn != nullptr) {
            // One call per calculation, with the address of the whole structure and not that of
            // the array.
            EXPECT_EQ(std::vector<void *>{&s}, calls().count_sources);
        }
    }
}

TEST_F(TableSize, BothArrayFlagsSizeAsFixedArrayWithoutAskingTheCount) {
    // A count that differs from the fixed size: asking count_of would give 4 + 6 = 10, while 8 / 2
    // = 4 elements give 28.
    calls().count = 1;
    static TLVU_TABLE(t, 1) = {
        TLVU_HEADER(Var, 0, nullptr),
        {TLVU_ENTRY(5, 2, TLVU_I32(offsetof(Var, items)), TLVU_EF_ARRAY | TLVU_EF_VAR_ARRAY,
                    nullptr, nullptr, nullptr, count_of, 8, nullptr),
         TLVU_END}};
    Var s{};
    EXPECT_EQ(4 + 4 * 6, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
    EXPECT_TRUE(calls().count_sources.empty());
}

// The compiler normally pads between head and member. The group's value is packed, so it counts 2
// + 4 bytes whatever the gap in memory.
struct Grouped {
    uint16_t head;
    uint32_t member;
    uint8_t after;
};

TEST_F(TableSize, GroupTravelsInItsHeadAndItsLengthIsCached) {
    static TLVU_TABLE(t, 3) = {TLVU_HEADER(Grouped, 0, nullptr),
                               {TLVU_GROUP_HEAD(7, Grouped, head, TLVU_EF_ENDIAN),
                                TLVU_GROUP_MEMBER(7, Grouped, member),
                                TLVU_FIELD(8, Grouped, after, 0), TLVU_END}};
    // 4 + (4 + 2 + 4) for the group, the member nothing of its own, 4 + 1.
    EXPECT_EQ(19, tlvu_table_size(TLVU_TABLE_PTR(t), nullptr));
    // Sizing writes the packed length, 2 + 4, into the head's table entry, so a table with groups
    // is modified by the call and has to stay writable.
    EXPECT_EQ(6, t.entries[0].group_len);
    EXPECT_EQ(0, log().failed_asserts);
}

struct Outer {
    uint16_t a;
    Blob in;
    Blob arr[2];
};

TEST_F(TableSize, NestedStructuresAddTheirOwnArrayAndTheFieldIsTraced) {
    static TLVU_TABLE(inner, 1) = {TLVU_HEADER(Blob, 0, nullptr),
                                   {TLVU_USERDEF(1, 0, nullptr, nullptr, blob_length), TLVU_END}};
    static TLVU_TABLE(outer, 3) = {
        TLVU_HEADER(Outer, 0, nullptr),
        {TLVU_ENDIAN_FIELD(1, Outer, a), TLVU_NESTED(9, Outer, in, TLVU_TABLE_PTR(inner)),
         TLVU_NESTED_ARRAY(10, Outer, arr, TLVU_TABLE_PTR(inner)), TLVU_END}};
    Outer s{};
    // Three different lengths, so each nested value adds a different amount to the total.
    s.in.len = 3;
    s.arr[0].len = 1;
    s.arr[1].len = 5;
    // a: 6.  in: 4 + (4 + (4 + 3)) = 15.  arr: 4 + (4 + 5) and 4 + (4 + 9).
    EXPECT_EQ(4 + 6 + 15 + 13 + 17, tlvu_table_size(TLVU_TABLE_PTR(outer), &s));
    // Each nested structure is sized at its own address.
    EXPECT_EQ((std::vector<void *>{&s.in, &s.arr[0], &s.arr[1]}), calls().length_sources);
    // The traced length is the running total after the entry, not the entry's own 15 bytes: 4 for
    // the count word, 6 for a and 15 for in make 25. The nested array at index 2 leaves no trace.
    EXPECT_EQ(std::vector<std::string>{"tlvu_template_table_size: field entry[1] length [25]\n"},
              log().traces);
}

TEST_F(TableSize, UserDefinedValueIsMeasuredByLengthFn) {
    struct Case {
        tlvu_length_fn length_fn;
        int32_t length, size;
    };
    // Each expected size is the 4-byte count word plus one TLV, whose 4-byte header precedes the
    // value: a length of 5 gives 4 + (4 + 5). For 65539 the low 16 bits are 3, hence 4 + (4 + 3).
    const Case cases[] = {
        {fixed_length, 5, 4 + 9},
        {fixed_length, 0, 4 + 4},
        {fixed_length, 65536 + 3, 4 + 7},  // only the low 16 bits count
        {nullptr, 5, 4},                   // no length_fn: nothing, to_tlv_fn or not
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        calls() = SizeCalls{};
        calls().length = c.length;
        TLVU_TABLE(t, 1) = {TLVU_HEADER(Plain, 0, nullptr),
                            {TLVU_USERDEF(3, 0, never_encoded, nullptr, c.length_fn), TLVU_END}};
        Plain s{};
        EXPECT_EQ(c.size, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
        if (c.length_fn != nullptr) {
            EXPECT_EQ(std::vector<void *>{&s}, calls().length_sources);
        }
    }
}

// self lies at offset 0, so the entry that passes the structure's own address to blob_length reads
// self.len.
struct Blobs {
    Blob self;
    Blob elems[2];
};

TEST_F(TableSize, UserDefinedEntryWithSubTableIsMeasuredByLengthFn) {
    // Sizing by the sub-table would give 4 + (4 + 4 + 7) for every value.
    static TLVU_TABLE(sub, 1) = {TLVU_HEADER(Blob, 0, nullptr),
                                 {TLVU_FIELD(1, Blob, data, 0), TLVU_END}};
    // Both entries carry a sub-table and a length_fn. The user-defined flag decides in favour of
    // length_fn, for the single value and for each element of the array.
    static TLVU_TABLE(t, 2) = {
        TLVU_HEADER(Blobs, 0, nullptr),
        {TLVU_ENTRY(3, 0, 0, TLVU_EF_USERDEF, never_encoded, nullptr, blob_length, nullptr, 0,
                    TLVU_TABLE_PTR(sub)),
         TLVU_ENTRY(4, TLVU_I32(sizeof(Blob)), TLVU_I32(offsetof(Blobs, elems)),
                    TLVU_EF_USERDEF | TLVU_EF_ARRAY, never_encoded, nullptr, blob_length, nullptr,
                    TLVU_I32(sizeof(Blob) * 2), TLVU_TABLE_PTR(sub)),
         TLVU_END}};
    // The lengths 2, 0 and 6 give TLVs of 6, 4 and 10 bytes. An empty value still costs its
    // header.
    Blobs s{};
    s.self.len = 2;
    s.elems[0].len = 0;
    s.elems[1].len = 6;
    EXPECT_EQ(4 + 6 + 4 + 10, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
    EXPECT_EQ((std::vector<void *>{&s, &s.elems[0], &s.elems[1]}), calls().length_sources);
    // Nested fields are traced, as the test above shows, so an empty trace log confirms that these
    // entries did not take the nested path.
    EXPECT_TRUE(log().traces.empty());
}

TEST_F(TableSize, InvalidFlagCombinationsAreReportedOncePerCalculationAndStillSized) {
    static TLVU_TABLE(empty, 0) = {TLVU_HEADER(Plain, 0, nullptr), {TLVU_END}};
    // Apart from the first and last, each entry combines flags that do not belong together, and
    // the expected size shows which flag wins: array over group, user-defined over group,
    // sub-table over a lone head flag.
    static TLVU_TABLE(t, 6) = {
        TLVU_HEADER(Plain, 0, nullptr),
        {TLVU_FIELD(1, Plain, a, 0),
         // a group member that is also an array: two elements
         TLVU_ENTRY(10, 2, 0, TLVU_EF_GROUP | TLVU_EF_ARRAY, nullptr, nullptr, nullptr, nullptr,
                    4, nullptr),
         // a group head that is also an array: one element
         TLVU_ENTRY(11, 2, 0, TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD | TLVU_EF_ARRAY, nullptr,
                    nullptr, nullptr, nullptr, 2, nullptr),
         // a user-defined group member without length_fn: nothing
         TLVU_ENTRY(12, 2, 0, TLVU_EF_GROUP | TLVU_EF_USERDEF, nullptr, nullptr, nullptr,
                    nullptr, 0, nullptr),
         // a head flag with a sub-table: nested
         TLVU_ENTRY(13, 0, 0, TLVU_EF_GROUP_HEAD, nullptr, nullptr, nullptr, nullptr, 0,
                    TLVU_TABLE_PTR(empty)),
         // a valid group head, not reported
         TLVU_GROUP_HEAD(14, Plain, b, TLVU_EF_ENDIAN), TLVU_END}};
    // The index is the entry's position in the table, not its type. The flags print as their
    // combined bits: the group and array flags give 0x12, and the head flag adds 0x20 to make
    // 0x32.
    const std::vector<std::string> once = {
        "TLV_PRINT: entry [1] has invalid flags[0x12]\n",
        "TLV_PRINT: entry [2] has invalid flags[0x32]\n",
        "TLV_PRINT: entry [3] has invalid flags[0x18]\n",
        "TLV_PRINT: entry [4] has invalid flags[0x20]\n",
    };
    // In table order after the count word: 4 + 2 for a, 2 * (4 + 2), 1 * (4 + 2), nothing, 4 plus
    // the empty sub-table's own 4-byte count word, and 4 + 4 for the valid head.
    const int32_t size = 4 + 6 + 12 + 6 + 0 + 8 + 8;
    EXPECT_EQ(size, tlvu_table_size(TLVU_TABLE_PTR(t), nullptr));
    EXPECT_EQ(once, log().errors);
    EXPECT_EQ(4, log().failed_asserts);

    // The second call checks that nothing in the table remembers the earlier reports: the recorder
    // keeps accumulating, so four more messages and assertions make eight.
    EXPECT_EQ(size, tlvu_table_size(TLVU_TABLE_PTR(t), nullptr));
    EXPECT_EQ(8u, log().errors.size());
    EXPECT_EQ(8, log().failed_asserts);
}

TEST_F(TableSize, InvalidEntryOfSubTableIsReportedForEveryNestedValue) {
    struct Elem {
        uint16_t v;
    };
    struct Holder {
        Elem elems[2];
    };
    // Entry 1 is a group member that is also an array of 2 / 2 = 1 element, so it is reported and
    // still adds 4 + 2 bytes.
    static TLVU_TABLE(sub, 2) = {
        TLVU_HEADER(Elem, 0, nullptr),
        {TLVU_FIELD(1, Elem, v, 0),
         TLVU_ENTRY(2, 2, 0, TLVU_EF_GROUP | TLVU_EF_ARRAY, nullptr, nullptr, nullptr, nullptr,
                    2, nullptr),
         TLVU_END}};
    static TLVU_TABLE(t, 1) = {TLVU_HEADER(Holder, 0, nullptr),
                               {TLVU_NESTED_ARRAY(9, Holder, elems, TLVU_TABLE_PTR(sub)),
                                TLVU_END}};
    // Each element: 4 + (4 + 4 + 2) + (4 + 2).
    EXPECT_EQ(4 + 2 * 20, tlvu_table_size(TLVU_TABLE_PTR(t), nullptr));
    // The sub-table is walked once per element, so two elements produce the same message twice.
    // The index refers to the sub-table, not to the outer one.
    EXPECT_EQ(std::vector<std::string>(2, "TLV_PRINT: entry [1] has invalid flags[0x12]\n"),
              log().errors);
    EXPECT_EQ(2, log().failed_asserts);
}

TEST_F(TableSize, SizeThatDoesNotFitIn32BitsIsMinusOne) {
    struct Huge {
        uint8_t bytes[1];
    };
    static TLVU_TABLE(empty, 0) = {TLVU_HEADER(Huge, 0, nullptr), {TLVU_END}};
    struct Case {
        const char *what;
        int32_t elem_sz, count;
        tlvu_template_table *sub;
        int32_t offset, size;
    };
    // In the second case one more TLV of 4 + 65531 = 65535 bytes brings the total to 2147516419,
    // above INT32_MAX (2147483647). In the last case the sizes alone would be only 4 + 2 * 8 = 20,
    // so the failure comes from the offset: INT32_MAX - 4 + 8 passes the limit by 4.
    const Case cases[] = {
        // 4 + 32768 * (4 + 65531) = 2147450884 still fits; one more does not.
        {"32768 long elements", 65531, 32768, nullptr, 0, 2147450884},
        {"32769 long elements", 65531, 32769, nullptr, 0, -1},
        // 65535-byte values count 3 bytes each (low 16 bits), still too many.
        {"INT32_MAX values of 65535", 65535, INT32_MAX, nullptr, 0, -1},
        // nested elements at offset INT32_MAX - 4 + k * 8: the second does not fit
        {"element offset beyond int32", 8, 2, TLVU_TABLE_PTR(empty), INT32_MAX - 4, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the return value is set here. The recorded addresses pile up across cases, which
        // does no harm because this test does not look at them.
        calls().count = c.count;
        TLVU_TABLE(t, 1) = {TLVU_HEADER(Huge, 0, nullptr),
                            {TLVU_ENTRY(5, c.elem_sz, c.offset, TLVU_EF_VAR_ARRAY, nullptr,
                                        nullptr, nullptr, count_of, 0, c.sub),
                             TLVU_END}};
        // One byte of storage is enough although the counts claim far more: the size is worked out
        // from the count and the table, and the empty sub-table has no entries to look up in an
        // element.
        Huge s{};
        EXPECT_EQ(c.size, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
    }
}

}  // namespace
}  // namespace test_size
