// SPDX-License-Identifier: MIT
// The C++ layer's typed template-table calls, owned buffers, width
// conversion and dump.  Every block the library allocates is counted by the
// hook recorder, which checks at the end of each test that it was released
// once, with the length it was allocated with.
#include <tlv/tlv.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/hook_recorder.hpp"
#include "support/wire.hpp"

namespace {

using tlvtest::Bytes;

struct point {
    uint16_t x;
    uint32_t y;
};

struct status_pair {
    uint8_t flag;
    uint32_t mask;
};

struct msg {
    uint32_t id;
    uint16_t samples[4];
    uint8_t flag;  // flag and mask travel in one TLV
    uint32_t mask;
    point where;
};

// A structure with a variable part: `count` items follow it in memory.
struct bag {
    int32_t count;
    uint32_t items[1];
};

enum { T_ID = 1, T_SAMPLES, T_STATUS, T_WHERE };

int32_t count_items(void *s) { return static_cast<bag *>(s)->count; }

TLVU_TABLE(point_table, 2) = {TLVU_HEADER(point, 0, nullptr),
                              {TLVU_ENDIAN_FIELD(1, point, x), TLVU_ENDIAN_FIELD(2, point, y),
                               TLVU_END}};

TLVU_TABLE(msg_table, 5) = {
    TLVU_HEADER(msg, 0, nullptr),
    {TLVU_ENDIAN_FIELD(T_ID, msg, id), TLVU_ARRAY(T_SAMPLES, msg, samples, TLVU_EF_ENDIAN),
     TLVU_GROUP_HEAD(T_STATUS, msg, flag, TLVU_EF_ENDIAN), TLVU_GROUP_MEMBER(T_STATUS, msg, mask),
     TLVU_NESTED(T_WHERE, msg, where, TLVU_TABLE_PTR(point_table)), TLVU_END}};

TLVU_TABLE(bag_table, 1) = {
    TLVU_HEADER(bag, 0, nullptr),
    {TLVU_VAR_ARRAY(1, bag, items, TLVU_EF_ENDIAN, count_items), TLVU_END}};

const msg kMsg = {42, {1, 2, 3, 4}, 7, 0xA5A5, {9, 90000}};

void expect_same(const msg &a, const msg &b) {
    EXPECT_EQ(a.id, b.id);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.samples[i], b.samples[i]);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.mask, b.mask);
    EXPECT_EQ(a.where.x, b.where.x);
    EXPECT_EQ(a.where.y, b.where.y);
}

class CxxCodec : public tlvtest::EngineTest {
protected:
    tlv::table<msg> msgs{TLVU_TABLE_PTR(msg_table)};
    tlv::table<bag> bags{TLVU_TABLE_PTR(bag_table)};

    Bytes encoded(const msg &m) {
        auto out = msgs.encode(m);
        EXPECT_TRUE(out.ok());
        return out.ok() ? Bytes(out->begin(), out->end()) : Bytes{};
    }
};

// Encoding into an owned buffer and into caller memory gives the C call's
// bytes; decoding them into an object and into an owned object gives the
// structure back.
TEST_F(CxxCodec, RoundTrip) {
    void *c_buf = nullptr;
    int32_t c_len = 0, c_used = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&c_buf, &c_len, TLVU_TABLE_PTR(msg_table),
                                                          const_cast<msg *>(&kMsg), 0, &c_used, 0));
    const Bytes c_bytes(static_cast<uint8_t *>(c_buf), static_cast<uint8_t *>(c_buf) + c_used);
    tlvu_free(c_buf, static_cast<uint32_t>(c_len));

    {
        auto out = msgs.encode(kMsg);
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(c_bytes, Bytes(out->begin(), out->end()));
        EXPECT_EQ(1u, log().live_blocks());
        EXPECT_EQ(out->allocated(), log().live.begin()->second);
    }
    EXPECT_EQ(0u, log().live_blocks());  // released at the end of scope

    auto size = msgs.size(kMsg);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(c_bytes.size(), *size);

    Bytes mem(256, 0);
    auto used = msgs.encode(kMsg, mem.data(), mem.size());
    ASSERT_TRUE(used.ok());
    EXPECT_EQ(c_bytes, Bytes(mem.begin(), mem.begin() + static_cast<long>(*used)));

    msg back{};
    EXPECT_EQ(tlv::status::ok, msgs.decode(c_bytes.data(), c_bytes.size(), back));
    expect_same(kMsg, back);

    auto owned = msgs.decode(c_bytes.data(), c_bytes.size());
    ASSERT_TRUE(owned.ok());
    expect_same(kMsg, **owned);
    EXPECT_EQ(sizeof(msg), owned->size_bytes());
}

// Caller memory that is too small, bytes that end early and failed
// allocations give the C statuses, and nothing stays allocated.
TEST_F(CxxCodec, FailuresLeaveNothingAllocated) {
    Bytes small(8, 0);
    EXPECT_EQ(tlv::status::error, msgs.encode(kMsg, small.data(), small.size()).error());
    EXPECT_EQ(tlv::status::bad_param, msgs.encode(kMsg, small.data(), 3).error());

    log().fail_malloc_at = 1;
    EXPECT_EQ(tlv::status::no_memory, msgs.encode(kMsg).error());
    log().reset();

    const Bytes bytes = encoded(kMsg);
    const Bytes cut = tlvtest::exact(bytes, bytes.size() - 1);
    EXPECT_EQ(tlv::status::truncated, msgs.decode(cut.data(), cut.size()).error());
    msg back{};
    EXPECT_EQ(tlv::status::truncated, msgs.decode(cut.data(), 0, back));  // 0 is not "no limit"
    log().fail_malloc_at = log().mallocs + 1;
    EXPECT_EQ(tlv::status::no_memory, msgs.decode(bytes.data(), bytes.size()).error());

    // A table that does not describe the type is refused.
    tlv::table<point> wrong(TLVU_TABLE_PTR(msg_table));
    EXPECT_EQ(tlv::status::bad_param, wrong.encode(point{}).error());
}

// check() takes the library's table check's verdict and the type's size.
TEST_F(CxxCodec, TableCheck) {
    EXPECT_TRUE(tlv::table<msg>::check(TLVU_TABLE_PTR(msg_table)).ok());
    EXPECT_TRUE(tlv::table<bag>::check(TLVU_TABLE_PTR(bag_table)).ok());
    EXPECT_EQ(tlv::status::bad_param, tlv::table<point>::check(TLVU_TABLE_PTR(msg_table)).error());
    EXPECT_EQ(tlv::status::bad_param, tlv::table<msg>::check(nullptr).error());

    // Two fields of one type: the library refuses the table and says why.
    TLVU_TABLE(twice, 2) = {TLVU_HEADER(point, 0, nullptr),
                            {TLVU_ENDIAN_FIELD(1, point, x), TLVU_ENDIAN_FIELD(1, point, y),
                             TLVU_END}};
    EXPECT_EQ(tlv::status::bad_param, tlv::table<point>::check(TLVU_TABLE_PTR(twice)).error());
    EXPECT_NE(std::string::npos, log().error_text().find("tlvu_table_check"));
}

// A variable part: the owned object holds it and is released with its
// whole length; caller memory must be large enough for it.
TEST_F(CxxCodec, DecodesAVariablePart) {
    std::vector<uint32_t> raw(1 + 5);  // count, then 5 items
    bag *source = reinterpret_cast<bag *>(raw.data());
    source->count = 5;
    for (uint32_t i = 0; i < 5; ++i) source->items[0 + i] = 100 + i;  // NOLINT: variable part
    auto out = bags.encode(*source);
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(bags.has_variable_part());

    int32_t need = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(
                             &need, out->data(), static_cast<uint32_t>(out->size()),
                             TLVU_TABLE_PTR(bag_table)));
    ASSERT_GT(need, static_cast<int32_t>(sizeof(bag)));
    {
        auto back = bags.decode(out->as_bytes());
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(static_cast<uint32_t>(need), back->size_bytes());
        EXPECT_EQ(static_cast<uint32_t>(need), log().live.at(back->get()));
        const uint32_t *items = (*back)->items;
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(100 + i, items[i]);
    }

    bag fixed{};
    EXPECT_EQ(tlv::status::no_memory, bags.decode(out->data(), out->size(), fixed));
    std::vector<uint32_t> room(static_cast<size_t>(need) / 4 + 1, 0);
    EXPECT_EQ(tlv::status::no_memory,
              bags.decode_into(out->data(), out->size(), room.data(), static_cast<size_t>(need) - 1));
    EXPECT_EQ(tlv::status::ok,
              bags.decode_into(out->data(), out->size(), room.data(), room.size() * 4));
    EXPECT_EQ(104u, reinterpret_cast<bag *>(room.data())->items[4]);  // NOLINT: variable part
}

// Single fields come out into targets that can take them; the others are
// refused before the library writes anything.
TEST_F(CxxCodec, GetFieldChecksTheTarget) {
    const Bytes bytes = encoded(kMsg);
    auto id = msgs.get_field<uint32_t>(bytes.data(), bytes.size(), T_ID);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(42u, *id);

    auto where = msgs.get_field<point>(bytes.data(), bytes.size(), T_WHERE);
    ASSERT_TRUE(where.ok());
    EXPECT_EQ(90000u, where->y);

    auto status = msgs.get_field<status_pair>(bytes.data(), bytes.size(), T_STATUS);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(7, status->flag);
    EXPECT_EQ(0xA5A5u, status->mask);

    EXPECT_EQ(tlv::status::bad_param, msgs.get_field<uint16_t>(bytes.data(), bytes.size(), T_ID).error());
    EXPECT_EQ(tlv::status::bad_param, msgs.get_field<uint8_t>(bytes.data(), bytes.size(), T_STATUS).error());
    EXPECT_EQ(tlv::status::bad_param, msgs.get_field<uint32_t>(bytes.data(), bytes.size(), 0x10000 + T_ID).error());
    EXPECT_EQ(tlv::status::bad_param, msgs.get_field<uint16_t>(bytes.data(), bytes.size(), T_SAMPLES).error());
    EXPECT_EQ(tlv::status::not_found, msgs.get_field<uint32_t>(bytes.data(), bytes.size(), 9).error());
}

// The elements of an array field, as a range that says what ended it: the
// end of the run, or bytes that end inside it.
TEST_F(CxxCodec, ElementRangeReportsWhatEndedIt) {
    const Bytes bytes = encoded(kMsg);
    auto all = msgs.elements<uint16_t>(bytes.data(), bytes.size(), T_SAMPLES);
    ASSERT_TRUE(all.ok());
    std::vector<uint16_t> seen;
    for (uint16_t s : *all) seen.push_back(s);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4}), seen);
    EXPECT_EQ(tlv::status::ok, all->end_status());

    // Cut inside the third sample: count word, the id's TLV (8 bytes), two
    // sample TLVs (6 bytes each) and half the third.
    const Bytes cut = tlvtest::exact(bytes, 4 + 8 + 6 + 6 + 3);
    auto part = msgs.elements<uint16_t>(cut.data(), cut.size(), T_SAMPLES);
    ASSERT_TRUE(part.ok());
    seen.clear();
    for (uint16_t s : *part) seen.push_back(s);
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), seen);
    EXPECT_EQ(tlv::status::truncated, part->end_status());

    // A range straight out of the call lives as long as the loop.
    seen.clear();
    for (uint16_t s : *msgs.elements<uint16_t>(bytes.data(), bytes.size(), T_SAMPLES))
        seen.push_back(s);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4}), seen);

    EXPECT_EQ(tlv::status::bad_param, msgs.elements<uint8_t>(bytes.data(), bytes.size(), T_SAMPLES).error());
    EXPECT_EQ(tlv::status::bad_param, msgs.elements<uint32_t>(bytes.data(), bytes.size(), T_ID).error());
}

// Both width conversions hand back owned buffers; the round trip gives the
// bytes back, and a view in the other byte order than the table's is
// refused.
TEST_F(CxxCodec, WidthConversionRoundTrip) {
    const Bytes bytes = encoded(kMsg);
    auto v16 = tlv::view<tlv::packed16>::check(bytes.data(), bytes.size(), tlv::order::network);
    ASSERT_TRUE(v16.ok());
    auto wide = tlv::convert_to_32(*v16, TLVU_TABLE_PTR(msg_table));
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(wide->allocated(), log().live.at(wide->data()));
    auto v32 = tlv::view<tlv::packed32>::check(wide->data(), wide->size(), tlv::order::network);
    ASSERT_TRUE(v32.ok());
    EXPECT_EQ(v16->size(), v32->size());
    auto narrow = tlv::convert_to_16(*v32, TLVU_TABLE_PTR(msg_table));
    ASSERT_TRUE(narrow.ok());
    EXPECT_EQ(bytes, Bytes(narrow->begin(), narrow->end()));

    uint8_t mem[16];
    tlv::builder<tlv::packed16> host(mem, sizeof mem, tlv::order::host);
    EXPECT_EQ(tlv::status::bad_param, tlv::convert_to_32(host.view(), TLVU_TABLE_PTR(msg_table)).error());
    EXPECT_EQ(tlv::status::bad_param, tlv::convert_to_32(*v16, nullptr).error());
}

TEST_F(CxxCodec, DumpPrintsNetworkOrderViewsOnly) {
    const Bytes bytes = encoded(kMsg);
    auto v = tlv::view<tlv::packed16>::check(bytes.data(), bytes.size(), tlv::order::network);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(tlv::status::ok, tlv::dump(*v));
    EXPECT_FALSE(log().errors.empty());

    uint8_t mem[16];
    tlv::builder<tlv::packed16> host(mem, sizeof mem, tlv::order::host);
    EXPECT_EQ(tlv::status::bad_param, tlv::dump(host.view()));
}

}  // namespace
