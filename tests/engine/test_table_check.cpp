// SPDX-License-Identifier: MIT
// The table check: each rule refused once with its message and the entry it
// names, the tables that the declaration macros make, nested and recursive
// tables, and a check that reads the table only.
#include <tlv/template.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "support/hook_recorder.hpp"
#include "support/recursive_chain.hpp"
#include "tables.hpp"

namespace {

using Errors = std::vector<std::string>;

// A table of up to seven entries and the terminator; the entries after the
// terminator are never read.
struct Table8 {
    // The check is given only the address of this header and finds the entries behind it, so the
    // header must stay first with the entries right after it.
    tlvu_template_table header;
    // Slots that an initialiser does not list are zeroed, which lets tables of different lengths
    // share this one type.
    tlvu_template_entry entries[8];
};

// The four pointers between flags and array_size stay null in the hand-made tables. The check
// accepts that even for a variable array: the tables even and odd below pass with null pointers
// there.
#define ENTRY(type, elem_sz, offset, flags, array_size, sub_table)                           \
    TLVU_ENTRY(type, elem_sz, offset, flags, nullptr, nullptr, nullptr, nullptr, array_size, \
               sub_table)
#define PLAIN(type, elem_sz, offset) ENTRY(type, elem_sz, offset, 0, 0, nullptr)
// A head carries both group flags, while MEMBER carries TLVU_EF_GROUP alone. The members must
// follow their head directly and repeat its type; an entry of another type in between ends the
// group.
#define HEAD(type, elem_sz, offset) ENTRY(type, elem_sz, offset, TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD, 0, nullptr)
#define MEMBER(type, elem_sz, offset) ENTRY(type, elem_sz, offset, TLVU_EF_GROUP, 0, nullptr)
#define VAR(type, elem_sz, offset, sub) ENTRY(type, elem_sz, offset, TLVU_EF_VAR_ARRAY, 0, sub)
// The extent of such a field depends on array_size, not on one element. With elem_sz 4 at offset
// 4, a single element would fit a structure of 8 bytes, but array_size 8 carries the field past
// the end and the entry is refused.
#define FIXED(type, elem_sz, offset, array_size, sub) \
    ENTRY(type, elem_sz, offset, TLVU_EF_ARRAY, array_size, sub)
// No flag marks a nested structure; the sub_table pointer alone does. Its extent comes from the
// sub-table too: elem_sz 4 at offset 4 would fit in 8 bytes, yet with plain8 behind it the field
// reaches 4 + 8 = 12 and is refused.
#define NESTED(type, elem_sz, offset, sub) ENTRY(type, elem_sz, offset, 0, 0, sub)

// The entry keeps this address, so a table used as a sub-table must outlive each table that points
// to it.
tlvu_template_table *ptr(Table8 &t) { return &t.header; }

// Sub-tables of 8 bytes: plain, with a variable array, and broken.
Table8 plain8 = {{8, 0, nullptr, 0}, {PLAIN(1, 4, 0), PLAIN(2, 4, 4), TLVU_END}};
// The variable array starts at offset 8, just where the fixed 8 bytes end, which is allowed;
// offset 12 in a structure of 8 would not be. An entry that nests this table counts as a variable
// part itself.
Table8 growing8 = {{8, 0, nullptr, 0}, {PLAIN(1, 4, 0), VAR(2, 4, 8, nullptr), TLVU_END}};
// Type 1 appears twice outside a group. Nested by entry 1 of an outer table, the fault is reported
// under the path [1][1].
Table8 broken8 = {{8, 0, nullptr, 0}, {PLAIN(1, 4, 0), PLAIN(1, 4, 4), TLVU_END}};
// The fault lies in the header, so no index inside this table can name it; the message speaks of
// the sub-table of the outer entry instead.
Table8 negative = {{-1, 0, nullptr, 0}, {TLVU_END}};

struct Case {
    const char *rule;
    Table8 table;
    // Index in the outermost table, also when the fault lies in a sub-table: the path [1][1] gives
    // 1. A fault in the outermost header gives -1.
    int32_t bad_entry;
    // Null marks the one case whose group_len the test loop sets by hand, because TLVU_ENTRY takes
    // no argument for it.
    const char *message;  // after "tlvu_table_check: "
};

// Each case expects exactly one message, so a new table should break one rule only, or be sure
// which breach is met first. Two close cases show the difference: a growing entry 0 followed by a
// plain field is itself refused as not the last field, whereas followed directly by another
// variable part, it is entry 1 that is refused as the second one.
const std::vector<Case> &refused_cases() {
    static const std::vector<Case> cases = {
        {"struct_size below 0", {{-4, 0, nullptr, 0}, {TLVU_END}}, -1,
         "table: struct_size -4 below 0"},
        {"elem_sz below -1", {{8, 0, nullptr, 0}, {PLAIN(1, 4, 0), PLAIN(2, -2, 0), TLVU_END}}, 1,
         "entry [1]: elem_sz -2 below -1"},
        {"array entry of elem_sz 0", {{8, 0, nullptr, 0}, {FIXED(1, 0, 0, 8, nullptr), TLVU_END}},
         0, "entry [0]: array entry with elem_sz 0, not above 0"},
        {"array_size below 0", {{8, 0, nullptr, 0}, {FIXED(1, 4, 0, -4, nullptr), TLVU_END}}, 0,
         "entry [0]: array_size -4 below 0"},
        {"plain field past struct_size", {{8, 0, nullptr, 0}, {PLAIN(1, 8, 4), TLVU_END}}, 0,
         "entry [0]: field at offset 4 does not lie inside struct_size 8"},
        {"negative offset", {{8, 0, nullptr, 0}, {PLAIN(1, 4, -4), TLVU_END}}, 0,
         "entry [0]: field at offset -4 does not lie inside struct_size 8"},
        {"group member past struct_size",
         {{8, 0, nullptr, 0}, {HEAD(1, 4, 0), MEMBER(1, 4, 6), TLVU_END}}, 1,
         "entry [1]: field at offset 6 does not lie inside struct_size 8"},
        {"nested structure past struct_size",
         {{8, 0, nullptr, 0}, {NESTED(1, 4, 4, ptr(plain8)), TLVU_END}}, 0,
         "entry [0]: field at offset 4 does not lie inside struct_size 8"},
        {"fixed array past struct_size by its array_size",
         {{8, 0, nullptr, 0}, {FIXED(1, 4, 4, 8, nullptr), TLVU_END}}, 0,
         "entry [0]: field at offset 4 does not lie inside struct_size 8"},
        {"variable array past struct_size",
         {{8, 0, nullptr, 0}, {PLAIN(1, 4, 0), VAR(2, 4, 12, nullptr), TLVU_END}}, 1,
         "entry [1]: field at offset 12 does not lie inside struct_size 8"},
        {"group flags with an array flag",
         {{8, 0, nullptr, 0},
          {ENTRY(1, 4, 0, TLVU_EF_GROUP | TLVU_EF_ARRAY, 8, nullptr), TLVU_END}},
         0, "entry [0]: group flags with an array flag, TLVU_EF_USERDEF or a sub_table (flags 0x12)"},
        {"group head with TLVU_EF_USERDEF",
         {{8, 0, nullptr, 0},
          {ENTRY(1, 4, 0, TLVU_EF_GROUP_HEAD | TLVU_EF_USERDEF, 0, nullptr), TLVU_END}},
         0, "entry [0]: group flags with an array flag, TLVU_EF_USERDEF or a sub_table (flags 0x28)"},
        {"group member with a sub_table",
         {{8, 0, nullptr, 0},
          {HEAD(1, 4, 0), ENTRY(1, 4, 4, TLVU_EF_GROUP, 0, ptr(plain8)), TLVU_END}},
         1, "entry [1]: group flags with an array flag, TLVU_EF_USERDEF or a sub_table (flags 0x10)"},
        {"group member without its head",
         {{8, 0, nullptr, 0}, {PLAIN(1, 4, 0), MEMBER(2, 4, 4), TLVU_END}}, 1,
         "entry [1]: group member that does not follow its head"},
        {"group member after an entry of another type",
         {{12, 0, nullptr, 0}, {HEAD(1, 4, 0), PLAIN(2, 4, 4), MEMBER(1, 4, 8), TLVU_END}}, 2,
         "entry [2]: group member that does not follow its head"},
        {"another entry with the group's type",
         {{12, 0, nullptr, 0}, {HEAD(1, 4, 0), MEMBER(1, 4, 4), PLAIN(1, 4, 8), TLVU_END}}, 2,
         "entry [2]: type 1 already used by entry 0"},
        {"group_len neither -1 nor the members' total",
         {{8, 0, nullptr, 0},
          {TLVU_ENTRY(1, 4, 0, TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD, nullptr, nullptr, nullptr,
                      nullptr, 0, nullptr),
           MEMBER(1, 2, 4), TLVU_END}},
         0, nullptr},  // filled in below: group_len 5
        {"two entries of one type outside a group",
         {{8, 0, nullptr, 0}, {PLAIN(7, 4, 0), PLAIN(7, 4, 4), TLVU_END}}, 1,
         "entry [1]: type 7 already used by entry 0"},
        {"variable array before the last field",
         {{8, 0, nullptr, 0}, {VAR(1, 4, 4, nullptr), PLAIN(2, 4, 4), TLVU_END}}, 0,
         "entry [0]: variable part that is not the last field"},
        {"growing nested structure before the last field",
         {{12, 0, nullptr, 0}, {NESTED(1, 8, 0, ptr(growing8)), PLAIN(2, 4, 8), TLVU_END}}, 0,
         "entry [0]: variable part that is not the last field"},
        {"two variable parts",
         {{8, 0, nullptr, 0}, {NESTED(1, 8, 0, ptr(growing8)), VAR(2, 4, 8, nullptr), TLVU_END}},
         1, "entry [1]: a second variable part (the first is entry 0)"},
        {"nested elements larger than their stride",
         {{8, 0, nullptr, 0}, {VAR(1, 4, 8, ptr(plain8)), TLVU_END}}, 0,
         "entry [0]: nested elements of 8 bytes in a stride of 4"},
        {"growing nested elements of a fixed array",
         {{16, 0, nullptr, 0}, {FIXED(1, 8, 0, 16, ptr(growing8)), TLVU_END}}, 0,
         "entry [0]: nested elements of a fixed array with a variable part"},
        {"a sub-table that breaks a rule",
         {{16, 0, nullptr, 0}, {PLAIN(1, 4, 0), NESTED(2, 8, 8, ptr(broken8)), TLVU_END}}, 1,
         "entry [1][1]: type 1 already used by entry 0"},
        {"a sub-table's header",
         {{16, 0, nullptr, 0}, {PLAIN(1, 4, 0), NESTED(2, 8, 8, ptr(negative)), TLVU_END}}, 1,
         "sub-table of entry [1]: struct_size -1 below 0"},
    };
    return cases;
}

class TableCheck : public tlvtest::EngineTest {};

TEST_F(TableCheck, EachRuleIsRefusedWithItsEntryAndOneMessage) {
    for (const Case &c : refused_cases()) {
        SCOPED_TRACE(c.rule);
        // All cases run within one test and share one log; without this, the comparison below
        // would also see the messages of earlier cases.
        log().errors.clear();
        // A copy, so that setting group_len below leaves the shared static case as it was. Its
        // sub_table pointers still lead to the shared sub-tables.
        Table8 table = c.table;
        std::string message = c.message != nullptr ? c.message : "";
        if (c.message == nullptr) {
            // The head has 4 bytes and its member 2, so the total is 6 and a stored length of 5
            // matches neither the total nor -1.
            table.entries[0].group_len = 5;
            message = "entry [0]: group_len 5 is neither -1 nor the members' total 6";
        }
        // No table here has an entry 99, so the value shows whether the check has written its
        // result.
        int32_t bad = 99;
        EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_check(&table.header, &bad));
        EXPECT_EQ(c.bad_entry, bad);
        // Comparing the whole list also proves that the check stops after one message.
        EXPECT_EQ(Errors{"tlvu_table_check: " + message + "\n"}, log().errors);
        // Clearing the messages does not reset this counter, so zero here covers the calls of all
        // earlier cases as well.
        EXPECT_EQ(0, log().mallocs);
        // Without an entry to report into.
        log().errors.clear();
        EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_check(&table.header, nullptr));
        EXPECT_EQ(1u, log().errors.size());
    }
}

TEST_F(TableCheck, NullTableIsRefused) {
    int32_t bad = 99;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_check(nullptr, &bad));
    // A missing table is reported like a fault in the header: there is no entry to name.
    EXPECT_EQ(-1, bad);
    EXPECT_EQ(Errors{"tlvu_table_check: table: NULL table\n"}, log().errors);
}

// The structures of the header's own example.
struct Point {
    uint16_t x;
    uint32_t y;
};
// The group of flag and mask has a gap between its members, since mask is aligned to 4 bytes. The
// group's length counts the members only: 1 + 4 = 5.
struct Msg {
    uint32_t id;
    uint16_t samples[4];
    uint8_t flag;
    uint32_t mask;
    Point where;
    Point track[3];
    int32_t nitems;
    uint32_t items[1];
};
int32_t count_items(void *s) { return static_cast<Msg *>(s)->nitems; }
int32_t no_length(void *) { return 0; }

TEST_F(TableCheck, TablesOfTheDeclarationMacrosPassAndAreOnlyRead) {
    static TLVU_TABLE(point_table, 2) = {TLVU_HEADER(Point, 0, nullptr),
                                         {TLVU_ENDIAN_FIELD(1, Point, x),
                                          TLVU_ENDIAN_FIELD(2, Point, y), TLVU_END}};
    // The size given to TLVU_TABLE leaves out the terminator, as the table of size 0 below shows.
    // Nine entries are listed here, so one zeroed slot remains after TLVU_END.
    static TLVU_TABLE(msg_table, 10) = {
        TLVU_HEADER(Msg, 0, nullptr),
        {TLVU_ENDIAN_FIELD(1, Msg, id), TLVU_ARRAY(2, Msg, samples, TLVU_EF_ENDIAN),
         TLVU_GROUP_HEAD(3, Msg, flag, TLVU_EF_ENDIAN), TLVU_GROUP_MEMBER(3, Msg, mask),
         TLVU_NESTED(4, Msg, where, TLVU_TABLE_PTR(point_table)),
         TLVU_NESTED_ARRAY(5, Msg, track, TLVU_TABLE_PTR(point_table)),
         TLVU_FIELD(6, Msg, nitems, 0),
         TLVU_USERDEF(7, 0, nullptr, nullptr, no_length),
         TLVU_VAR_ARRAY(8, Msg, items, TLVU_EF_ENDIAN, count_items), TLVU_END}};
    static TLVU_TABLE(empty, 0) = {TLVU_HEADER(Point, 0, nullptr), {TLVU_END}};

    for (tlvu_template_table *t : {TLVU_TABLE_PTR(msg_table), TLVU_TABLE_PTR(point_table),
                                   TLVU_TABLE_PTR(empty)}) {
        unsigned char before[sizeof msg_table];
        std::memcpy(before, &msg_table, sizeof msg_table);
        int32_t bad = 99;
        EXPECT_EQ(TLV_RC_OK, tlvu_table_check(t, &bad));
        EXPECT_EQ(-1, bad);
        // The library does write to a table elsewhere: the size call below caches a group length
        // in it. A check that did the same would show up in this comparison.
        EXPECT_EQ(0, std::memcmp(before, &msg_table, sizeof msg_table));
    }
    // A group length that the library has cached passes too.
    Msg m{};
    // The zeroed message has nitems 0, so the variable array adds no elements. The table is static
    // and keeps the cached length from here on, so the loop above has to come first to see it as
    // declared.
    EXPECT_LT(0, tlvu_table_size(TLVU_TABLE_PTR(msg_table), &m));
    // Entry 2 is the head of group 3, after id and samples.
    EXPECT_EQ(5, msg_table.entries[2].group_len);
    EXPECT_EQ(TLV_RC_OK, tlvu_table_check(TLVU_TABLE_PTR(msg_table), nullptr));
    EXPECT_TRUE(log().errors.empty());
    EXPECT_EQ(0, log().mallocs);
}

TEST_F(TableCheck, TablesOfTheFuzzTargetsPass) {
    EXPECT_EQ(TLV_RC_OK, tlvu_table_check(fuzztables::outer_table(false), nullptr));
    EXPECT_EQ(TLV_RC_OK, tlvu_table_check(fuzztables::outer_table(true), nullptr));
    EXPECT_TRUE(log().errors.empty()) << log().error_text();
}

TEST_F(TableCheck, RecursiveTablesPassAndEachSubTableIsReportedWhereItIsReached) {
    EXPECT_EQ(TLV_RC_OK, tlvu_table_check(tlvtest::chain_table(), nullptr));
    EXPECT_EQ(TLV_RC_OK, tlvu_table_check(tlvtest::endless_chain_table(), nullptr));

    // Two tables that reach each other, and a third that reaches both.
    TLVU_TABLE_TYPE(pair_type, 2);
    // Declared before it is filled, because even needs its address and odd in turn needs the
    // address of even.
    static pair_type odd;
    static pair_type even = {TLVU_HEADER(tlvtest::ChainNode, 0, nullptr),
                             {PLAIN(1, 4, 0), VAR(2, 8, 8, &odd.header), TLVU_END}};
    // An assignment rather than an initialiser, so a repeated run of this test restores the entry
    // that is broken further down.
    odd = pair_type{TLVU_HEADER(tlvtest::ChainNode, 0, nullptr),
                    {PLAIN(1, 4, 0), VAR(3, 8, 8, &even.header), TLVU_END}};
    // Entry 0 grows because even ends in a variable array, and a plain field follows it. The check
    // reports that before it gets to entry 2, which would be a second variable part.
    static Table8 both = {{16, 0, nullptr, 0},
                          {NESTED(1, 8, 0, &even.header), PLAIN(2, 4, 8),
                           VAR(3, 8, 16, &odd.header), TLVU_END}};
    EXPECT_EQ(TLV_RC_OK, tlvu_table_check(&even.header, nullptr));
    // The nested structure grows: it is not the last field.
    int32_t bad = 99;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_check(&both.header, &bad));
    EXPECT_EQ(0, bad);
    EXPECT_EQ(Errors{"tlvu_table_check: entry [0]: variable part that is not the last field\n"},
              log().errors);

    // A breach inside the cycle is named by the path that reaches it.
    log().errors.clear();
    // Twelve bytes at offset 0 exceed the 8 of the structure. Starting from even, entry 1 leads to
    // odd and entry 0 there is at fault, hence the path [1][0] and the outer index 1.
    odd.entries[0].elem_sz = 12;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_check(&even.header, &bad));
    EXPECT_EQ(1, bad);
    EXPECT_EQ(Errors{"tlvu_table_check: entry [1][0]: field at offset 0 does not lie inside "
                     "struct_size 8\n"},
              log().errors);
}

TEST_F(TableCheck, SubTablesNestedDeeperThanTheLimitAreRefused) {
    // A chain of distinct tables, each the sub-table of the one before.
    std::vector<Table8> chain(TLVU_MAX_NESTING + 2,
                              Table8{{8, 0, nullptr, 0}, {PLAIN(1, 8, 0), TLVU_END}});
    // The last table keeps its plain entry and ends the chain. The entries hold addresses of
    // vector elements, so the vector must not grow after this loop.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i].entries[0] = NESTED(1, 8, 0, &chain[i + 1].header);

    int32_t bad = 99;
    // Level 64 is the deepest an array may lie: a chain that ends there passes.
    EXPECT_EQ(TLV_RC_OK, tlvu_table_check(&chain[1].header, &bad));
    // With a limit of 64 the chain has 66 tables. Starting at chain[1] there are 64 sub-tables
    // below, the most allowed; starting at chain[0] there are 65.
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_check(&chain[0].header, &bad));
    EXPECT_EQ(0, bad);
    std::string path;
    // One index for each table from chain[0] to the one whose entry goes too deep: 65 in all,
    // which is why the bound is inclusive.
    for (int i = 0; i <= TLVU_MAX_NESTING; ++i) path += "[0]";
    EXPECT_EQ(Errors{"tlvu_table_check: entry " + path +
                     ": sub-tables nested deeper than 64 levels\n"},
              log().errors);
}

}  // namespace
