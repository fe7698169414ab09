// Template tables: layout, declaration macros, entry lookup, the decode
// counters and the cached group lengths (seen through the operations that
// use them).
#include <tlv/template.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "support/hook_recorder.hpp"

namespace {

using tlvtest::EngineTest;

struct Pair {
    uint16_t a;
    uint32_t b;
};

TEST(TableLayout, HeaderAndEntriesHaveTheInterfaceShape) {
    static_assert(offsetof(tlvu_template_entry, type) == 0, "type first");
    static_assert(offsetof(tlvu_template_entry, elem_sz) == 4, "elem_sz second");
    static_assert(offsetof(tlvu_template_entry, offset) == 8, "offset third");
    static_assert(offsetof(tlvu_template_entry, flags) == 12, "flags fourth");
    if (sizeof(void *) == 4) {
        EXPECT_EQ(16u, sizeof(tlvu_template_table));
        EXPECT_EQ(48u, sizeof(tlvu_template_entry));
        EXPECT_EQ(32u, offsetof(tlvu_template_entry, cur_idx));
        EXPECT_EQ(44u, offsetof(tlvu_template_entry, sub_table));
    }
    TLVU_TABLE(t, 1);
    EXPECT_EQ(sizeof(tlvu_template_table), offsetof(decltype(t), entries));
}

TEST(TableLayout, MacrosFillSizesOffsetsAndFlags) {
    static TLVU_TABLE(t, 3) = {TLVU_HEADER(Pair, TLVU_TF_HOST_ORDER, nullptr),
                               {TLVU_ENDIAN_FIELD(1, Pair, a), TLVU_GROUP_HEAD(2, Pair, b, 0),
                                TLVU_GROUP_MEMBER(2, Pair, a), TLVU_END}};
    EXPECT_EQ(static_cast<int32_t>(sizeof(Pair)), t.header.struct_size);
    EXPECT_EQ(TLVU_TF_HOST_ORDER, t.header.table_flags);
    EXPECT_EQ(2, t.entries[0].elem_sz);
    EXPECT_EQ(static_cast<int32_t>(offsetof(Pair, a)), t.entries[0].offset);
    EXPECT_EQ(uint32_t{TLVU_EF_ENDIAN}, t.entries[0].flags);
    EXPECT_EQ(uint32_t{TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD}, t.entries[1].flags);
    EXPECT_EQ(-1, t.entries[1].group_len);
    EXPECT_EQ(uint32_t{TLVU_EF_GROUP}, t.entries[2].flags);
    EXPECT_EQ(-1, t.entries[3].elem_sz);
}

// Lookup, seen through single-field access on a one-TLV array of type 7.
class Lookup : public EngineTest {};

TEST_F(Lookup, FirstMatchingEntryWinsAndWideTypesNeverMatch) {
    struct S {
        uint8_t first, second, wide;
    };
    static TLVU_TABLE(t, 3) = {TLVU_HEADER(S, 0, nullptr),
                               {TLVU_FIELD(65536 + 7, S, wide, 0), TLVU_FIELD(7, S, first, 0),
                                TLVU_FIELD(7, S, second, 0), TLVU_END}};
    const uint8_t array[] = {0, 0, 0, 1, 0, 7, 0, 1, 0x42};
    S s{};
    ASSERT_EQ(TLV_RC_OK, tlvu_get_field(&s.first, array, 0, 7, 0, TLVU_TABLE_PTR(t)));
    EXPECT_EQ(0x42, s.first);
    // The entry of type 65536 + 7 was not taken for type 7: a lookup of the
    // 32-bit number finds the entry of its low 16 bits.
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&s.wide, array, 0, 65536 + 7, 0, TLVU_TABLE_PTR(t)));
    EXPECT_EQ(0x42, s.wide);
}

TEST_F(Lookup, EmptyTableFindsNothing) {
    static TLVU_TABLE(t, 0) = {TLVU_HEADER(Pair, 0, nullptr), {TLVU_END}};
    const uint8_t array[] = {0, 0, 0, 1, 0, 7, 0, 1, 0x42};
    uint8_t out = 0;
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_get_field(&out, array, 0, 7, 0, TLVU_TABLE_PTR(t)));
    EXPECT_TRUE(log().errors.empty());
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_get_field(&out, array, 0, 7, 0, nullptr));
    EXPECT_EQ(1, log().failed_asserts);
}

// Group lengths are computed once and cached in the head.
class GroupLength : public EngineTest {};

struct Three {
    uint8_t x;
    uint16_t head;
    uint32_t m1;
    uint8_t m2;
};

TEST_F(GroupLength, SumIsCachedInTheHeadAndKeptAfterChanges) {
    static TLVU_TABLE(t, 5) = {TLVU_HEADER(Three, 0, nullptr),
                               {TLVU_FIELD(1, Three, x, 0), TLVU_FIELD(2, Three, x, 0),
                                TLVU_GROUP_HEAD(9, Three, head, 0), TLVU_GROUP_MEMBER(9, Three, m1),
                                TLVU_GROUP_MEMBER(9, Three, m2), TLVU_END}};
    Three s{};
    // 4 + (4 + 1) + (4 + 1) + (4 + 7)
    EXPECT_EQ(25, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
    EXPECT_EQ(7, t.entries[2].group_len);
    EXPECT_EQ(-1, t.entries[3].group_len);  // members keep theirs
    t.entries[3].elem_sz = 100;
    EXPECT_EQ(25, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
    t.entries[3].elem_sz = 4;
    EXPECT_EQ(0, log().failed_asserts);
}

TEST_F(GroupLength, HeadFollowedByItsTypeWithoutTheGroupFlagAsserts) {
    static TLVU_TABLE(t, 2) = {TLVU_HEADER(Three, 0, nullptr),
                               {TLVU_GROUP_HEAD(9, Three, head, 0), TLVU_FIELD(9, Three, m1, 0),
                                TLVU_END}};
    Three s{};
    EXPECT_EQ(4 + 6 + 8, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
    EXPECT_EQ(2, t.entries[0].group_len);
    EXPECT_EQ(1, log().failed_asserts);
}

TEST_F(GroupLength, HeadDeclaredWithZeroStaysEmpty) {
    static TLVU_TABLE(t, 2) = {TLVU_HEADER(Three, 0, nullptr),
                               {TLVU_GROUP_HEAD(9, Three, head, 0), TLVU_GROUP_MEMBER(9, Three, m1),
                                TLVU_END}};
    t.entries[0].group_len = 0;
    Three s{};
    s.head = 0x1234;
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, TLVU_TABLE_PTR(t), &s, 0,
                                                          &used, 0));
    const uint8_t want[] = {0, 0, 0, 1, 0, 9, 0, 0};
    ASSERT_EQ(8, used);
    EXPECT_EQ(0, std::memcmp(buf, want, 8));
    tlvu_free(buf, static_cast<uint32_t>(len));
}

}  // namespace

namespace {

// Large tables are looked up through an index built for the call; it must
// pick the same entry as a scan: the first of a type, never a wide type
// for its low 16 bits, and of a group only the head.
class LargeTableLookup : public tlvtest::EngineTest {};

TEST_F(LargeTableLookup, PicksWhatAScanPicks) {
    struct Wide {
        uint8_t field[40];
    };
    constexpr int kEntries = 40;
    // Small type numbers get a slot per type, large ones a sorted index.
    for (uint32_t base : {400u, 60000u}) {
        SCOPED_TRACE(base);
        static TLVU_TABLE(t, kEntries) = {TLVU_HEADER(Wide, 0, nullptr), {}};
        for (int i = 0; i < kEntries; ++i)
            t.entries[i] = TLVU_ENTRY(base - static_cast<uint32_t>(i), 1, i, 0, nullptr, nullptr,
                                      nullptr, nullptr, 0, nullptr);
        t.entries[30].type = base - 5;          // a second entry of entry 5's type
        t.entries[3].type = 65536 + base - 7;   // a wide type never matches base - 7
        t.entries[20].flags = TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD;  // a group: head 20 ...
        t.entries[21].type = base - 20;
        t.entries[21].flags = TLVU_EF_GROUP;                        // ... and member 21
        t.entries[kEntries] = TLVU_END;

        // TLVs of entry 5's type (entries 5 and 30), of base - 7 (entry 7;
        // entry 3 is wide), of the group (two bytes) and of a type no entry
        // maps.
        auto be16 = [](uint32_t v) {
            return std::vector<uint8_t>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        };
        std::vector<uint8_t> array = {0, 0, 0, 4};
        const std::pair<uint32_t, std::vector<uint8_t>> tlvs[] = {
            {base - 5, {0x11}}, {base - 7, {0x22}}, {base - 20, {0x33, 0x44}}, {500, {0x55}}};
        for (const auto &tlv : tlvs) {
            for (uint8_t b : be16(tlv.first)) array.push_back(b);
            for (uint8_t b : be16(static_cast<uint32_t>(tlv.second.size()))) array.push_back(b);
            array.insert(array.end(), tlv.second.begin(), tlv.second.end());
        }
        Wide *w = nullptr;
        ASSERT_EQ(TLV_RC_UNKNOWN_TYPE,
                  tlvu_table_convert_tlv_to_struct(reinterpret_cast<void **>(&w), array.data(),
                                                   static_cast<int32_t>(array.size()),
                                                   TLVU_TABLE_PTR(t), TLVU_CF_REPORT_UNKNOWN));
        uint8_t want[40] = {};
        want[5] = 0x11;
        want[7] = 0x22;
        want[20] = 0x33;
        want[21] = 0x44;
        EXPECT_EQ(0, std::memcmp(want, w->field, sizeof want));
        tlvu_free(w, sizeof(Wide));
    }
}

}  // namespace
