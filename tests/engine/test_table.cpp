// SPDX-License-Identifier: MIT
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
// for its low 16 bits, and of a group only the head.  The index takes
// other forms by the table's length and type numbers (a slot per type,
// hashed slots of 8, 16 or fewer bits, and for tables too long for the
// call's index space, an index of the first entries and a scan of the
// rest), and a nested decode gets what its outer levels left of that space.
class LargeTableLookup : public EngineTest {};

// A table of n one-byte plain entries built at run time, entry i mapping
// type_of(i) to byte i of the structure; it may grow one more entry.
class ByteTable {
public:
    template <class TypeOf>
    ByteTable(int n, TypeOf type_of, int spare = 0)
        : storage_((sizeof(tlvu_template_table) +
                    static_cast<size_t>(n + spare + 1) * sizeof(tlvu_template_entry)) / 8 + 1),
          n_(n) {
        tlvu_template_table *h = get();
        h->struct_size = n;
        h->init_fn = nullptr;
        h->table_flags = 0;
        for (int i = 0; i < n; ++i)
            entry(i) = TLVU_ENTRY(type_of(i), 1, i, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                  nullptr);
        entry(n) = TLVU_END;
    }
    tlvu_template_table *get() { return reinterpret_cast<tlvu_template_table *>(storage_.data()); }
    tlvu_template_entry &entry(int i) {
        return reinterpret_cast<tlvu_template_entry *>(
            reinterpret_cast<char *>(storage_.data()) + sizeof(tlvu_template_table))[i];
    }
    // Adds an entry before the terminator.
    void push(const tlvu_template_entry &e) {
        entry(n_++) = e;
        entry(n_) = TLVU_END;
        get()->struct_size = n_;
    }

private:
    std::vector<uint64_t> storage_;  // aligned for the entries' pointers
    int n_;
};

std::vector<uint8_t> net_tlvs(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &tlvs) {
    auto be16 = [](uint32_t v) {
        return std::vector<uint8_t>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    };
    std::vector<uint8_t> array = {0, 0, 0, static_cast<uint8_t>(tlvs.size())};
    for (const auto &tlv : tlvs) {
        for (uint8_t b : be16(tlv.first)) array.push_back(b);
        for (uint8_t b : be16(static_cast<uint32_t>(tlv.second.size()))) array.push_back(b);
        array.insert(array.end(), tlv.second.begin(), tlv.second.end());
    }
    return array;
}

TEST_F(LargeTableLookup, PicksWhatAScanPicks) {
    struct Case {
        int n;
        uint32_t base, step;
    };
    // Small type numbers; hashed with 8-bit and 16-bit slots; a table too
    // long for the index space, its last entries scanned.
    for (const Case c : {Case{40, 400, 1}, Case{40, 60000, 1}, Case{300, 60000, 7},
                         Case{7000, 65000, 9}}) {
        SCOPED_TRACE(c.n);
        const int n = c.n;
        auto type_of = [c](int i) { return c.base - c.step * static_cast<uint32_t>(i); };
        ByteTable t(n, type_of);
        t.entry(n - 10).type = type_of(5);           // a second entry of entry 5's type
        t.entry(n - 15).type = type_of(n - 20);      // the same, both late in the table
        t.entry(3).type = 65536 + type_of(7);        // wide types never match their low
        t.entry(n - 30).type = 65536 + type_of(n - 25);  // 16 bits, early or late
        const int head = n / 2;
        t.entry(head).flags = TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD;  // a group: head ...
        t.entry(head + 1).type = type_of(head);
        t.entry(head + 1).flags = TLVU_EF_GROUP;                    // ... and member

        const std::vector<uint8_t> array =
            net_tlvs({{type_of(5), {0x11}}, {type_of(n - 20), {0x66}}, {type_of(7), {0x22}},
                      {type_of(n - 25), {0x77}}, {type_of(head), {0x33, 0x44}}, {500, {0x55}}});
        uint8_t *s = nullptr;
        ASSERT_EQ(TLV_RC_UNKNOWN_TYPE,
                  tlvu_table_convert_tlv_to_struct(reinterpret_cast<void **>(&s), array.data(),
                                                   static_cast<int32_t>(array.size()), t.get(),
                                                   TLVU_CF_REPORT_UNKNOWN));
        std::vector<uint8_t> want(static_cast<size_t>(n), 0);
        want[5] = 0x11;
        want[static_cast<size_t>(n - 20)] = 0x66;
        want[7] = 0x22;
        want[static_cast<size_t>(n - 25)] = 0x77;
        want[static_cast<size_t>(head)] = 0x33;
        want[static_cast<size_t>(head + 1)] = 0x44;
        EXPECT_EQ(want, std::vector<uint8_t>(s, s + n));
        tlvu_free(s, static_cast<uint32_t>(n));
    }
}

// A nested decode under an outer table that fills the index space scans
// its own table, and finds what an index would.
TEST_F(LargeTableLookup, NestedTablesUnderALargeTable) {
    ByteTable inner(40, [](int i) { return 60000 - static_cast<uint32_t>(i); });
    inner.entry(30).type = 60000 - 5;  // a second entry of entry 5's type
    const int n = 7000;
    ByteTable outer(n, [](int i) { return 65000 - 9 * static_cast<uint32_t>(i); }, 1);
    outer.push(TLVU_ENTRY(7, 40, n, 0, nullptr, nullptr, nullptr, nullptr, 0, inner.get()));
    outer.get()->struct_size = n + 40;

    const std::vector<uint8_t> nested = net_tlvs({{60000 - 5, {0x11}}, {60000 - 39, {0x22}}});
    const std::vector<uint8_t> array = net_tlvs({{65000 - 9, {0x33}}, {7, nested}});
    uint8_t *s = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(reinterpret_cast<void **>(&s),
                                                          array.data(),
                                                          static_cast<int32_t>(array.size()),
                                                          outer.get(), 0));
    EXPECT_EQ(0x33, s[1]);
    EXPECT_EQ(0x11, s[n + 5]);
    EXPECT_EQ(0x22, s[n + 39]);
    EXPECT_EQ(0, s[n + 30]);
    tlvu_free(s, static_cast<uint32_t>(n + 40));
}

}  // namespace
