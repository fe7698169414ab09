// SPDX-License-Identifier: MIT
// Single values read straight out of a TLV array: tlvu_get_field for one
// field, and the field iterator for the elements of one array field.
#include <tlv/template.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/wire.hpp"
#include "support/hook_recorder.hpp"

namespace test_field_access {
namespace {

using tlvtest::Bytes;
using tlvtest::concat;
using Errors = std::vector<std::string>;

// These are the function names that open the engine's error lines. Cuts met while searching for a
// TLV are expected under kSearch, even when the call came through tlvu_get_field or the iterator's
// first step.
constexpr const char *kSearch = "tlvu_get_tlv_ptr";
constexpr const char *kGetField = "tlvu_template_get_field";
constexpr const char *kIterator = "tlvu_template_field_itr_get_next";

// ---- building input arrays ------------------------------------------------------

using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::exact;
using tlvtest::header;
using tlvtest::host;
using tlvtest::tlv;
using tlvtest::truncated;

// The trailing newline is part of the expected text, because the recorded lines are compared as
// whole strings. Both numbers are printed in hex without padding, so type 0x10003 appears as
// tlv_type[0x10003].
std::string rcode(const char *who, unsigned rc, unsigned type) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s: rcode[0x%x] tlv_type[0x%x]\n", who, rc, type);
    return buf;
}

// Expected as the last line when decoding a nested value fails. The line names the outer caller,
// while the lines before it give the cause.
std::string bad_subtable(const char *who) { return std::string(who) + ": bad subtable parse\n"; }

// ---- application callbacks that record their calls --------------------------------

struct InitCall {
    const void *structure;
    int32_t size;
};
// The callbacks get no context argument of their own, so the calls go into function-local statics
// that outlive a single test. SetUp empties them.
std::vector<InitCall> &init_calls() {
    static std::vector<InitCall> calls;
    return calls;
}
// Leaves the structure as it finds it, so the values a test reads back come from the decode or
// from the test's own initialisation.
void record_init(void *structure, int32_t size) { init_calls().push_back({structure, size}); }

// Holds the raw arguments of one from-TLV call. The value pointer points into the test's input
// array, which lets a test check the exact byte offset that was passed.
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
// The status record_from returns next. It is a reference, so a test sets it by assignment, as in
// from_status() = 7.
int32_t &from_status() {
    static int32_t status = 0;
    return status;
}
// Records its arguments and stores nothing in the target, so a test using it checks the arguments
// and the status rather than decoded data.
int32_t record_from(void *target, const void *value, int32_t length, int32_t endian) {
    from_calls().push_back({target, value, length, endian});
    return from_status();
}

// Clears the state shared by the callbacks before each test. Without this, checks on the number of
// recorded calls would depend on which tests ran earlier in the same process.
class FieldAccess : public tlvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        init_calls().clear();
        from_calls().clear();
        from_status() = 0;
    }
};

#define TBL(table) TLVU_TABLE_PTR(table)

// list has a fixed capacity of four elements, while the arrays below carry at most three, so its
// capacity is not what ends an iteration.
struct Record {
    uint32_t id;
    uint16_t list[4];
    uint32_t other;
};

// id (type 1), the array `list` (type 2) and `other` (type 3), all scalars
// in network order; host-order arrays when `table_flags` says so.
#define RECORD_TABLE(name, table_flags)                                                     \
    TLVU_TABLE(name, 3) = {TLVU_HEADER(Record, table_flags, nullptr),                      \
                           {TLVU_ENDIAN_FIELD(1, Record, id),                              \
                            TLVU_ARRAY(2, Record, list, TLVU_EF_ENDIAN),                   \
                            TLVU_ENDIAN_FIELD(3, Record, other), TLVU_END}}

// ---- tlvu_get_field -----------------------------------------------------------------

TEST_F(FieldAccess, GetFieldStoresTheFirstTlvOfItsType) {
    RECORD_TABLE(t, 0);
    const Bytes array =
        array_of({tlv(9, {1}), tlv(1, {0, 0, 1, 2}), tlv(1, {0, 0, 0, 9})});
    uint32_t v = 0;
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&v, array.data(), 0, 1, 0, TBL(t)));
    EXPECT_EQ(258u, v);
    EXPECT_TRUE(log().errors.empty());
    EXPECT_EQ(0, log().mallocs);
}

// Both lookups return the same status and differ in logging. Type 7 has no table entry and stays
// silent; 0x10003 has low 16 bits equal to 3, which is mapped, so one line is logged. The target
// keeps its marker value in both.
TEST_F(FieldAccess, GetFieldReportsAnAbsentTlvOnlyWhenTheTableMapsItsType) {
    RECORD_TABLE(t, 0);
    const Bytes array = array_of({tlv(1, {0, 0, 1, 2})});
    uint32_t v = 0xCAFEF00D;
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_get_field(&v, array.data(), 0, 7, 0, TBL(t)));
    EXPECT_TRUE(log().errors.empty());
    // Type 3 is mapped (the low 16 bits are looked up); the message shows the
    // type as passed.
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_get_field(&v, array.data(), 0, 0x10003, 0, TBL(t)));
    EXPECT_EQ(Errors{rcode(kGetField, TLV_RC_NOT_FOUND, 0x10003)}, log().errors);
    EXPECT_EQ(0xCAFEF00Du, v);
}

// Checks which limits count as limits and what is logged when one cuts the array. The caller sees
// TLV_RC_NOT_FOUND, while the log carries the cause twice: the search's truncation line, then a
// line with TLV_RC_TRUNCATED from the get-field function.
TEST_F(FieldAccess, GetFieldReadsOnlyWithinTheByteLimit) {
    struct Case {
        const char *what;
        Bytes array;
        int32_t alloc;
        int32_t rc;
        Errors errors;
    };
    // The size is 4 for the count word, 4 for the header and 2 for the value. A limit of 9
    // therefore reports 10, the end of the value, whereas a limit of 7 reports 4, the offset where
    // the cut header starts.
    const Bytes ten = array_of({tlv(1, {0xAB, 0xCD})});
    // An element claiming 65535 bytes ahead of the wanted one: its extent is
    // 4 + 65535, not the 16-bit sum 3.
    const Bytes claims_65535 = concat({be32(2), header(5, 0xFFFF), tlv(1, {0xAB, 0xCD})});
    const std::string cause = rcode(kGetField, TLV_RC_TRUNCATED, 1);
    // In the length 65535 case the limit is the true size, 4 + 4 + 6 = 14, so the refusal comes
    // from the claimed length alone: the element would end at 4 + 4 + 65535 = 65543.
    const Case cases[] = {
        {"no limit", ten, 0, TLV_RC_OK, {}},
        {"negative limit is no limit", ten, -1, TLV_RC_OK, {}},
        {"limit equal to the size", ten, 10, TLV_RC_OK, {}},
        {"limit cuts the value", ten, 9, TLV_RC_NOT_FOUND, {truncated(kSearch, 9, 10), cause}},
        {"limit cuts the header", ten, 7, TLV_RC_NOT_FOUND, {truncated(kSearch, 7, 4), cause}},
        {"limit cuts the count word", ten, 2, TLV_RC_NOT_FOUND,
         {truncated(kSearch, 2, 4), cause}},
        {"length 65535", claims_65535, 14, TLV_RC_NOT_FOUND,
         {truncated(kSearch, 14, 4 + 4 + 65535), cause}},
    };
    // Neither entry has the endian flag, so the two value bytes are expected in the target in wire
    // order, AB CD. Type 5 is mapped as well, but the search for type 1 still has to step over it.
    TLVU_TABLE(t, 2) = {{2, 0, nullptr, 0},
                        {TLVU_ENTRY(1, 2, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
                         TLVU_ENTRY(5, 2, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
                         TLVU_END}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log().errors.clear();
        // With a positive limit the buffer itself is cut to that many bytes, so a read past the
        // limit also leaves the buffer. Zero and negative limits keep the full array.
        const size_t visible = c.alloc > 0
                                   ? std::min(c.array.size(), static_cast<size_t>(c.alloc))
                                   : c.array.size();
        const Bytes buf = exact(c.array, visible);
        Bytes v = {0x11, 0x22};
        EXPECT_EQ(c.rc, tlvu_get_field(v.data(), buf.data(), c.alloc, 1, 0, TBL(t)));
        // On failure the marker bytes 11 22 must survive, which shows that a partly visible value
        // is not copied.
        EXPECT_EQ(c.rc == TLV_RC_OK ? Bytes({0xAB, 0xCD}) : Bytes({0x11, 0x22}), v);
        EXPECT_EQ(c.errors, log().errors);
    }
}

// A TLV of type 2 is present in the input, so the first refusal comes from its entry being an
// array and not from a missing TLV. Each of the four bad calls raises one failed assert and logs
// no error line.
TEST_F(FieldAccess, GetFieldRefusesArrayEntriesAndNullArguments) {
    RECORD_TABLE(t, 0);
    const Bytes array = array_of({tlv(2, {0, 1}), tlv(1, {0, 0, 1, 2})});
    uint32_t v = 0;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_get_field(&v, array.data(), 0, 2, 0, TBL(t)));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_get_field(nullptr, array.data(), 0, 1, 0, TBL(t)));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_get_field(&v, nullptr, 0, 1, 0, TBL(t)));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_get_field(&v, array.data(), 0, 1, 0, nullptr));
    EXPECT_EQ(4, log().failed_asserts);
    EXPECT_EQ(0u, v);
    EXPECT_TRUE(log().errors.empty());
}

// The group fields sit between pre and post, which act as guards on either side when a group is
// stored through a pointer to head.
struct Grouped {
    uint8_t pre;
    uint16_t head;
    uint32_t m1;
    uint8_t m2;
    uint8_t post;
};

// The target is the address of head, not of the structure, so the members must land at their
// distance from head rather than at their offset in Grouped. The 7 value bytes split into 2 for
// head (0, 5), 4 for m1 (0, 0, 0, 6) and 1 for m2 (7). The endian flag is given on the head alone,
// yet m1 must also come out as 6.
TEST_F(FieldAccess, GetFieldPlacesGroupMembersRelativeToTheTarget) {
    TLVU_TABLE(t, 4) = {TLVU_HEADER(Grouped, 0, nullptr),
                        {TLVU_FIELD(1, Grouped, pre, 0),
                         TLVU_GROUP_HEAD(9, Grouped, head, TLVU_EF_ENDIAN),
                         TLVU_GROUP_MEMBER(9, Grouped, m1), TLVU_GROUP_MEMBER(9, Grouped, m2),
                         TLVU_END}};
    const Bytes array = array_of({tlv(1, {0x44}), tlv(9, {0, 5, 0, 0, 0, 6, 7})});
    Grouped s;
    // Filling the whole structure with 0xEE makes a store outside the group visible in pre or
    // post.
    std::memset(&s, 0xEE, sizeof s);
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&s.head, array.data(), 0, 9, 0, TBL(t)));
    EXPECT_EQ(5u, s.head);
    EXPECT_EQ(6u, s.m1);
    EXPECT_EQ(7u, s.m2);
    EXPECT_EQ(0xEEu, s.pre);
    EXPECT_EQ(0xEEu, s.post);
}

// The callback's status is passed through unchanged: 7 comes back as 7. The iterator treats the
// same status differently, as IteratorUserDefinedElementsIgnoreTheCallbackStatus shows.
TEST_F(FieldAccess, GetFieldReturnsTheStatusOfFromTlvFn) {
    TLVU_TABLE(t, 2) = {TLVU_HEADER(Record, 0, nullptr),
                        {TLVU_USERDEF(4, TLVU_EF_ENDIAN, nullptr, record_from, nullptr),
                         TLVU_USERDEF(6, 0, nullptr, nullptr, nullptr), TLVU_END}};
    const Bytes array = array_of({tlv(6, {1}), tlv(4, {0xAA, 0xBB, 0xCC})});
    uint8_t out[4] = {};
    from_status() = 7;
    EXPECT_EQ(7, tlvu_get_field(out, array.data(), 0, 4, 0, TBL(t)));
    ASSERT_EQ(1u, from_calls().size());
    EXPECT_EQ(out, from_calls()[0].target);
    // The value starts after the count word (4), the whole type 6 TLV (4 + 1) and the header of
    // type 4 (4), at offset 13. The callback gets a pointer into the input array, not a copy.
    EXPECT_EQ(array.data() + 4 + 5 + 4, from_calls()[0].value);
    EXPECT_EQ(3, from_calls()[0].length);
    // The entry's endian flag reaches the callback as 1.
    EXPECT_EQ(1, from_calls()[0].endian);
    // Without a callback the value is skipped.
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(out, array.data(), 0, 6, 0, TBL(t)));
    EXPECT_EQ(1u, from_calls().size());
}

// The padding that usually follows x makes sizeof(Point) larger than the 6 value bytes on the
// wire, so fields must be placed by offset and not copied as one block.
struct Point {
    uint16_t x;
    uint32_t y;
};
struct Holder {
    uint32_t id;
    Point where;
    Point path[3];
};

// The init callback belongs to this sub-table, so a recorded init call shows that a nested Point
// was started.
#define POINT_TABLE(name)                                                                   \
    TLVU_TABLE(name, 2) = {TLVU_HEADER(Point, 0, record_init),                             \
                           {TLVU_ENDIAN_FIELD(1, Point, x), TLVU_ENDIAN_FIELD(2, Point, y),  \
                            TLVU_END}}
// Types 4 and 5 share one sub-table but differ in access: 4 is a single nested value for
// tlvu_get_field, 5 is an array for the iterator.
#define HOLDER_TABLE(name, point_table)                                                     \
    TLVU_TABLE(name, 3) = {TLVU_HEADER(Holder, 0, nullptr),                                \
                           {TLVU_ENDIAN_FIELD(1, Holder, id),                              \
                            TLVU_NESTED(4, Holder, where, TBL(point_table)),               \
                            TLVU_NESTED_ARRAY(5, Holder, path, TBL(point_table)), TLVU_END}}

// A nested value is itself a complete TLV array with its own count word, which is why array_of is
// used again inside a TLV.
Bytes point(uint16_t x, uint32_t y) { return array_of({tlv(1, be16(x)), tlv(2, be32(y))}); }

// The input also holds id = 3, but h.id must keep 0x5A5A, since a single-field read stores just
// the field asked for. The init callback runs once on the caller's target with the size of Point,
// not of Holder, and no memory is allocated.
TEST_F(FieldAccess, GetFieldDecodesANestedStructureInPlace) {
    POINT_TABLE(pt);
    HOLDER_TABLE(t, pt);
    const Bytes array = array_of({tlv(1, be32(3)), tlv(4, point(10, 20))});
    Holder h{};
    h.id = 0x5A5A;
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&h.where, array.data(), 0, 4, 0, TBL(t)));
    EXPECT_EQ(10u, h.where.x);
    EXPECT_EQ(20u, h.where.y);
    EXPECT_EQ(0x5A5Au, h.id);
    EXPECT_EQ(0, log().mallocs);
    ASSERT_EQ(1u, init_calls().size());
    EXPECT_EQ(&h.where, init_calls()[0].structure);
    EXPECT_EQ(static_cast<int32_t>(sizeof(Point)), init_calls()[0].size);
    EXPECT_TRUE(log().errors.empty());
}

// The inner status reaches the caller unchanged, unlike a cut outer array, which becomes
// TLV_RC_NOT_FOUND. An empty value lacks even its count word and gives TLV_RC_TRUNCATED. Unmapped
// type 9 fails the nested decode because the flags passed to the outer call also apply inside.
TEST_F(FieldAccess, GetFieldReturnsTheStatusOfAFailedNestedDecode) {
    struct Case {
        const char *what;
        Bytes nested;
        uint32_t flags;
        int32_t rc;
    };
    const Case cases[] = {
        {"empty value", {}, 0, TLV_RC_TRUNCATED},
        {"unmapped type reported", array_of({tlv(9, {1})}), TLVU_CF_REPORT_UNKNOWN,
         TLV_RC_UNKNOWN_TYPE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log().errors.clear();
        POINT_TABLE(pt);
        HOLDER_TABLE(t, pt);
        const Bytes array = array_of({tlv(4, c.nested)});
        Point p{};
        EXPECT_EQ(c.rc, tlvu_get_field(&p, array.data(), 0, 4, c.flags, TBL(t)));
        // Stops the test here if nothing was logged, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(log().errors.empty());
        EXPECT_EQ(bad_subtable(kGetField), log().errors.back());
    }
}

// ---- the field iterator -----------------------------------------------------------------

TEST_F(FieldAccess, IteratorHandsOutTheRunOfElementsOneByOne) {
    RECORD_TABLE(t, 0);
    const Bytes array = array_of({tlv(1, be32(9)), tlv(2, {0, 1}), tlv(2, {0, 2}),
                                  tlv(2, {0, 3}), tlv(3, be32(4))});
    tlvu_field_itr itr;
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, array.data(), 0, TBL(t), 0, 2));
    EXPECT_EQ(-1, itr.elem_num);
    for (uint16_t want = 1; want <= 3; ++want) {
        SCOPED_TRACE(want);
        uint16_t e = 0;
        ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&e, &itr));
        EXPECT_EQ(want, e);
        EXPECT_EQ(want - 1, itr.elem_num);
    }
    // The marker shows that a step returning TLV_RC_NOT_FOUND leaves the target alone.
    uint16_t e = 0xBEEF;
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_field_itr_get_next(&e, &itr));
    EXPECT_EQ(0xBEEFu, e);
    EXPECT_TRUE(log().errors.empty());
}

// Here the array's count ends the run instead of a TLV of another type. With no byte limit, the
// count is what tells the iterator that no fourth header follows. The table's host-order flag must
// match the byte order used to build the input, hence both use c.net.
TEST_F(FieldAccess, IteratorEndsAtTheArraysLastTlvWithoutReadingPastIt) {
    struct Case {
        const char *what;
        bool net;
        bool limit;
    };
    const Case cases[] = {
        {"network order, no limit", true, false},
        {"network order, limit equal to the size", true, true},
        {"host order, no limit", false, false},
        {"host order, limit equal to the size", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RECORD_TABLE(t, c.net ? 0u : uint32_t{TLVU_TF_HOST_ORDER});
        // The allocation ends with the last element.
        const Bytes array = exact(array_of({tlv(1, be32(9), c.net), tlv(2, {0, 1}, c.net),
                                            tlv(2, {0, 2}, c.net), tlv(2, {0, 3}, c.net)},
                                           c.net),
                                  4 + 8 + 3 * 6);
        const int32_t alloc = c.limit ? static_cast<int32_t>(array.size()) : 0;
        tlvu_field_itr itr;
        ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, array.data(), alloc, TBL(t), 0, 2));
        for (uint16_t want = 1; want <= 3; ++want) {
            uint16_t e = 0;
            ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&e, &itr)) << want;
            EXPECT_EQ(want, e);
        }
        uint16_t e = 0xBEEF;
        EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_field_itr_get_next(&e, &itr));
        // A second call after the end must give the same answer, so the iterator has to stay
        // ended.
        EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_field_itr_get_next(&e, &itr));
        EXPECT_EQ(0xBEEFu, e);
    }
    EXPECT_TRUE(log().errors.empty());
}

// Two kinds of refusal are told apart. When the lookup of the type fails, the record is zeroed,
// and a zeroed record is refused by the next step with TLV_RC_BAD_PARAM. When an argument is bad,
// the record keeps its previous bytes.
TEST_F(FieldAccess, IteratorStartRefusalsLeaveARecordThatEveryStepRefuses) {
    RECORD_TABLE(t, 0);
    const Bytes array = array_of({tlv(1, be32(9)), tlv(2, {0, 1})});
    const Bytes zero(sizeof(tlvu_field_itr), 0);
    // Copies the record byte by byte, padding included, so the comparison covers the whole object
    // and does not depend on its fields.
    auto image = [](const tlvu_field_itr &itr) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&itr);
        return Bytes(b, b + sizeof itr);
    };
    uint16_t e = 0;
    struct Case {
        const char *what;
        uint16_t type;
        int32_t rc;
    };
    const Case cases[] = {
        {"entry is not an array", 1, TLV_RC_BAD_PARAM},
        {"no entry maps the type", 7, TLV_RC_NOT_FOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tlvu_field_itr itr;
        // The fill gives the record a non-zero content, so the comparison with zero proves that
        // init cleared it.
        std::memset(&itr, 0xA5, sizeof itr);
        EXPECT_EQ(c.rc, tlvu_field_itr_init(&itr, array.data(), 0, TBL(t), 0, c.type));
        EXPECT_EQ(zero, image(itr));
        EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_field_itr_get_next(&e, &itr));
    }

    // Refused before the record is touched.
    tlvu_field_itr itr;
    std::memset(&itr, 0xA5, sizeof itr);
    const Bytes untouched = image(itr);
    // A negative limit is refused here, although tlvu_get_field takes the same -1 to mean no
    // limit.
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_field_itr_init(&itr, array.data(), -1, TBL(t), 0, 2));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_field_itr_init(&itr, nullptr, 0, TBL(t), 0, 2));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_field_itr_init(&itr, array.data(), 0, nullptr, 0, 2));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_field_itr_init(nullptr, array.data(), 0, TBL(t), 0, 2));
    EXPECT_EQ(untouched, image(itr));

    // With a valid iterator, the refusal of a null target can come only from the target argument.
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, array.data(), 0, TBL(t), 0, 2));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_field_itr_get_next(nullptr, &itr));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_field_itr_get_next(&e, nullptr));
    EXPECT_EQ(0u, e);
    EXPECT_TRUE(log().errors.empty());
}

// The one-element array at the end serves as the start of a variable array; the test reads
// elements through the iterator and does not store into this structure.
struct Items {
    uint32_t n;
    uint16_t items[1];
};

// The elements of one array field must be adjacent. Here the type 1 TLV splits type 2 into two
// runs, and the value 3 in the second run must stay out of reach.
TEST_F(FieldAccess, IteratorEndsAtATlvOfAnotherType) {
    TLVU_TABLE(t, 2) = {TLVU_HEADER(Items, 0, nullptr),
                        {TLVU_ENDIAN_FIELD(1, Items, n),
                         TLVU_VAR_ARRAY(2, Items, items, TLVU_EF_ENDIAN, nullptr), TLVU_END}};
    const Bytes array =
        array_of({tlv(2, {0, 1}), tlv(2, {0, 2}), tlv(1, be32(5)), tlv(2, {0, 3})});
    tlvu_field_itr itr;
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, array.data(), 0, TBL(t), 0, 2));
    uint16_t e = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&e, &itr));
    EXPECT_EQ(1u, e);
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&e, &itr));
    EXPECT_EQ(2u, e);
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_field_itr_get_next(&e, &itr));
    // The two elements had indexes 0 and 1. Reading the type 1 TLV moves the index on to 2, even
    // though nothing was handed out.
    EXPECT_EQ(2, itr.elem_num) << "the TLV of the other type was read";
    // The run has ended: the element after the other type is never handed out.
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_field_itr_get_next(&e, &itr));
    EXPECT_EQ(2u, e);
    EXPECT_TRUE(log().errors.empty());
}

// The callback returns 5 each time, yet both steps report TLV_RC_OK and the iteration goes on. The
// two values have lengths 1 and 2, so the callback must get each TLV's own length and not the
// entry's element size of 4.
TEST_F(FieldAccess, IteratorUserDefinedElementsIgnoreTheCallbackStatus) {
    TLVU_TABLE(t, 1) = {
        TLVU_HEADER(Record, 0, nullptr),
        {TLVU_ENTRY(3, 4, 0, TLVU_EF_ARRAY | TLVU_EF_USERDEF | TLVU_EF_ENDIAN, nullptr,
                    record_from, nullptr, nullptr, 8, nullptr),
         TLVU_END}};
    const Bytes array = array_of({tlv(3, {0xAA}), tlv(3, {0xBB, 0xCC})});
    from_status() = 5;
    uint8_t out[4] = {};
    tlvu_field_itr itr;
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, array.data(), 0, TBL(t), 0, 3));
    EXPECT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(out, &itr));
    EXPECT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(out, &itr));
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_field_itr_get_next(out, &itr));
    ASSERT_EQ(2u, from_calls().size());
    EXPECT_EQ(out, from_calls()[0].target);
    EXPECT_EQ(array.data() + 8, from_calls()[0].value);
    EXPECT_EQ(1, from_calls()[0].length);
    EXPECT_EQ(1, from_calls()[0].endian);
    EXPECT_EQ(out, from_calls()[1].target);
    // The first value starts at offset 8, after the count word and one header. The second lies 5
    // bytes further on: 1 value byte and the next 4-byte header.
    EXPECT_EQ(array.data() + 8 + 5, from_calls()[1].value);
    EXPECT_EQ(2, from_calls()[1].length);
}

// Each step decodes into the pointer passed to that step, so p is reused and the second element
// overwrites the first. The init callback runs again for each decoded element, on the caller's
// target.
TEST_F(FieldAccess, IteratorDecodesNestedElementsIntoTheTarget) {
    POINT_TABLE(pt);
    HOLDER_TABLE(t, pt);
    const Bytes array =
        array_of({tlv(5, point(1, 2)), tlv(5, point(3, 4)), tlv(5, {})});
    tlvu_field_itr itr;
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, array.data(), 0, TBL(t), 0, 5));
    Point p{};
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&p, &itr));
    EXPECT_EQ(1u, p.x);
    EXPECT_EQ(2u, p.y);
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&p, &itr));
    EXPECT_EQ(3u, p.x);
    EXPECT_EQ(4u, p.y);
    ASSERT_EQ(2u, init_calls().size());
    EXPECT_EQ(&p, init_calls()[1].structure);
    EXPECT_TRUE(log().errors.empty());
    // An empty nested value has no count word.
    EXPECT_EQ(TLV_RC_TRUNCATED, tlvu_field_itr_get_next(&p, &itr));
    ASSERT_FALSE(log().errors.empty());
    EXPECT_EQ(bad_subtable(kIterator), log().errors.back());
    EXPECT_EQ(0, log().mallocs);
}

// Later steps check the limit themselves and return TLV_RC_TRUNCATED, logged under the iterator's
// name. The first step goes through the search, so the same kind of cut comes back as
// TLV_RC_NOT_FOUND with two log lines.
TEST_F(FieldAccess, IteratorStepsStayWithinTheByteLimit) {
    struct Case {
        const char *what;
        Bytes array;
        int32_t alloc;
        std::vector<int32_t> steps;
        Errors errors;
    };
    // The first element ends at 4 + 6 = 10 and the second at 16. A limit of 15 cuts the value and
    // reports its end, 16; a limit of 12 leaves 2 of the 4 header bytes and reports the header's
    // start, 10.
    const Bytes two = array_of({tlv(2, {0, 1}), tlv(2, {0, 2})});
    // The second header is fully visible and claims an end at 10 + 4 + 65535 = 65549, against a
    // limit of 16 that equals the real size.
    const Bytes claims_65535 = concat({be32(2), tlv(2, {0, 1}), header(2, 0xFFFF), {0, 2}});
    const Case cases[] = {
        {"limit cuts the second value", two, 15, {TLV_RC_OK, TLV_RC_TRUNCATED},
         {truncated(kIterator, 15, 16)}},
        {"limit cuts the second header", two, 12, {TLV_RC_OK, TLV_RC_TRUNCATED},
         {truncated(kIterator, 12, 10)}},
        {"second element claims 65535 bytes", claims_65535, 16, {TLV_RC_OK, TLV_RC_TRUNCATED},
         {truncated(kIterator, 16, 10 + 4 + 65535)}},
        // A failing first step is a failed search.
        {"limit cuts the first element", two, 9, {TLV_RC_NOT_FOUND},
         {truncated(kSearch, 9, 10), rcode(kIterator, TLV_RC_TRUNCATED, 2)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log().errors.clear();
        RECORD_TABLE(t, 0);
        // The buffer is cut along with the limit, so bytes past the limit are absent and not
        // merely forbidden.
        const Bytes buf =
            exact(c.array, std::min(c.array.size(), static_cast<size_t>(c.alloc)));
        tlvu_field_itr itr;
        ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, buf.data(), c.alloc, TBL(t), 0, 2));
        for (int32_t want : c.steps) {
            uint16_t e = 0;
            EXPECT_EQ(want, tlvu_field_itr_get_next(&e, &itr));
            // In each case at most the first step succeeds, so the value to expect is always that
            // of the first element, 1.
            if (want == TLV_RC_OK) {
                EXPECT_EQ(1u, e);
            }
        }
        EXPECT_EQ(c.errors, log().errors);
        // An ended iteration hands out nothing more.
        uint16_t e = 0;
        // The exact status after a failure is left open; the rule checked is that no further
        // element is reported as TLV_RC_OK.
        EXPECT_NE(TLV_RC_OK, tlvu_field_itr_get_next(&e, &itr));
    }
}

// ---- nested values that need more than their entry's size ---------------------------

struct ChainNodeT {
    uint32_t id;
    uint32_t more;
};

// A nested structure with a variable array after it, and a field whose
// elem_sz leaves room for two of its elements.
struct Bag {
    uint32_t id;
};
struct BagHolder {
    uint32_t id;
    Bag bag;  // room for a Bag alone
};
struct RoomyHolder {
    uint32_t id;
    uint8_t roomy[sizeof(Bag) + 8];  // room for a Bag and two of its items
};

// The variable items start right behind the Bag, so this size is both the offset of the first item
// in bag_table and the room left when there are no items.
constexpr int32_t kBagSize = static_cast<int32_t>(sizeof(Bag));

TLVU_TABLE_OF(bag_table, TLVU_HEADER(Bag, 0, nullptr), TLVU_ENDIAN_FIELD(1, Bag, id),
              TLVU_ENTRY(2, 4, kBagSize, TLVU_EF_VAR_ARRAY | TLVU_EF_ENDIAN, nullptr, nullptr,
                         nullptr, nullptr, 0, nullptr));
// The nested entry offers room for a Bag alone, although the sub-table allows items behind it. One
// 4-byte item is therefore already too much.
TLVU_TABLE_OF(bag_holder_table, TLVU_HEADER(BagHolder, 0, nullptr),
              TLVU_ENDIAN_FIELD(1, BagHolder, id),
              TLVU_NESTED(3, BagHolder, bag, TLVU_TABLE_PTR(bag_table)));
// Uses the same sub-table, but the field is 8 bytes larger than a Bag, so the room comes from the
// entry's element size: two 4-byte items fit and a third does not.
TLVU_TABLE_OF(roomy_holder_table, TLVU_HEADER(RoomyHolder, 0, nullptr),
              TLVU_ENDIAN_FIELD(1, RoomyHolder, id),
              TLVU_NESTED(4, RoomyHolder, roomy, TLVU_TABLE_PTR(bag_table)));

// A bag of `items` items.
Bytes bag(int items) {
    // The count word covers the id TLV as well as the items, so bag(2) starts with 3.
    Bytes out = concat({be32(static_cast<uint32_t>(1 + items)), tlv(1, be32(7))});
    for (int k = 0; k < items; ++k) {
        const Bytes item = tlv(2, be32(static_cast<uint32_t>(100 + k)));
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

// Logged by the decoder that tlvu_get_field and the iterator use for nested values, followed by
// the caller's bad subtable line. tlvu_get_field_r words the refusal differently.
std::string needs(int32_t size, int32_t room) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "tlvu_template_table_convert_tlv_to_struct: the structure needs %d bytes, more "
                  "than the %d it may take\n",
                  static_cast<int>(size), static_cast<int>(room));
    return buf;
}

// The table calls this with a node that has its fixed fields decoded. A leaf has more = 0, which
// ends the nesting.
int32_t count_children(void *node) {
    return static_cast<int32_t>(static_cast<ChainNodeT *>(node)->more);
}

// Single-field access and the iterator decode a nested value into the
// caller's target, which holds the entry's own size (the larger of its
// elem_sz and its sub-table's struct_size); a value whose variable parts
// need more is refused before anything is written (each target here is
// exactly that size, so AddressSanitizer sees any byte past it), and values
// that fit are stored as before.
TEST_F(FieldAccess, NestedValuesThatNeedMoreThanTheirEntrysSizeAreRefused) {
    // The type is declared apart from the variable so that the initializer can name the table
    // itself: a trailing child is decoded with the same table as its parent.
    TLVU_TABLE_TYPE(node_table_type, 3);
    static node_table_type node_table = {
        TLVU_HEADER(ChainNodeT, 0, nullptr),
        {TLVU_ENDIAN_FIELD(1, ChainNodeT, id), TLVU_ENDIAN_FIELD(2, ChainNodeT, more),
         TLVU_TRAILING_NESTED(3, ChainNodeT, ChainNodeT, TLVU_TABLE_PTR(node_table),
                              count_children),
         TLVU_END}};
    // A node with `children` leaves, as the value of a TLV of type 3.
    const auto node = [](uint32_t id, int children) {
        Bytes out = concat({be32(static_cast<uint32_t>(2 + children)), tlv(1, be32(id)),
                            tlv(2, be32(static_cast<uint32_t>(children)))});
        for (int k = 0; k < children; ++k) {
            const Bytes leaf = tlv(3, array_of({tlv(1, be32(50u + k)), tlv(2, be32(0))}));
            out.insert(out.end(), leaf.begin(), leaf.end());
        }
        return out;
    };
    enum class Op { get_field, get_field_r, iterator };
    struct Case {
        const char *what;
        Op op;
        tlvu_template_table *table;
        uint16_t type;
        Bytes array;
        // The entry's own size, and also the exact size of the target allocated for the case.
        int32_t room;
        int32_t need;  // 0: fits
    };
    const int32_t node_size = static_cast<int32_t>(sizeof(ChainNodeT));
    // The size needed is the fixed structure plus its variable parts. Sixteen items of 4 bytes add
    // 64 to a Bag; a node with 8 leaves needs 9 nodes, itself included, against room for one. The
    // cases with 0 items, 2 items in the roomy field and no children sit exactly at their limit
    // and must pass.
    const Case cases[] = {
        {"16 items in a bag's own size, re-entrant", Op::get_field_r,
         TLVU_TABLE_PTR(bag_holder_table), 3, array_of({tlv(3, bag(16))}), kBagSize,
         kBagSize + 64},
        {"one item in a bag's own size", Op::get_field, TLVU_TABLE_PTR(bag_holder_table), 3,
         array_of({tlv(3, bag(1))}), kBagSize, kBagSize + 4},
        {"no items in a bag's own size", Op::get_field_r, TLVU_TABLE_PTR(bag_holder_table), 3,
         array_of({tlv(3, bag(0))}), kBagSize, 0},
        {"two items in room for two", Op::get_field, TLVU_TABLE_PTR(roomy_holder_table), 4,
         array_of({tlv(4, bag(2))}), kBagSize + 8, 0},
        {"three items in room for two", Op::get_field_r, TLVU_TABLE_PTR(roomy_holder_table), 4,
         array_of({tlv(4, bag(3))}), kBagSize + 8, kBagSize + 12},
        {"a trailing child with 8 of its own", Op::iterator, TLVU_TABLE_PTR(node_table), 3,
         concat({be32(3), tlv(1, be32(1)), tlv(2, be32(1)), tlv(3, node(2, 8))}), node_size,
         9 * node_size},
        {"a trailing child without children", Op::iterator, TLVU_TABLE_PTR(node_table), 3,
         concat({be32(3), tlv(1, be32(1)), tlv(2, be32(1)), tlv(3, node(2, 0))}), node_size, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log().reset();
        // Makes sure that the table itself is accepted, so a later refusal can be put down to the
        // value's size.
        ASSERT_EQ(TLV_RC_OK, tlvu_table_check(c.table, nullptr));
        std::vector<uint8_t> target(static_cast<size_t>(c.room), 0xA5);
        const auto alloc = static_cast<int32_t>(c.array.size());
        int32_t rc;
        const char *who = kGetField;
        if (c.op == Op::iterator) {
            who = kIterator;
            tlvu_field_itr itr;
            ASSERT_EQ(TLV_RC_OK,
                      tlvu_field_itr_init(&itr, c.array.data(), alloc, c.table, 0, c.type));
            rc = tlvu_field_itr_get_next(target.data(), &itr);
        } else if (c.op == Op::get_field) {
            rc = tlvu_get_field(target.data(), c.array.data(), alloc, c.type, 0, c.table);
        } else {
            rc = tlvu_get_field_r(target.data(), c.array.data(), alloc, c.type, 0, c.table);
        }
        if (c.need == 0) {
            EXPECT_EQ(TLV_RC_OK, rc);
            EXPECT_TRUE(log().errors.empty()) << log().error_text();
            continue;
        }
        // The size has to be known before decoding starts: the fixed part would have fitted, yet
        // even that must not be written, and every byte keeps its 0xA5 fill.
        EXPECT_EQ(TLV_RC_ERROR, rc);
        EXPECT_TRUE(
            std::all_of(target.begin(), target.end(), [](uint8_t b) { return b == 0xA5; }));
        // The re-entrant call reports the entry by its zero-based index, which is 1 because the
        // nested field follows id in both holder tables.
        if (c.op == Op::get_field_r) {  // one line, with the path
            EXPECT_EQ((Errors{std::string(kGetField) + ": entry[1] type[" +
                              std::to_string(c.type) + "]: the structure needs " +
                              std::to_string(c.need) + " bytes, more than the " +
                              std::to_string(c.room) + " it may take at offset 4\n"}),
                      log().errors);
            continue;
        }
        EXPECT_EQ((Errors{needs(c.need, c.room), bad_subtable(who)}), log().errors);
    }
}

}  // namespace
}  // namespace test_field_access
