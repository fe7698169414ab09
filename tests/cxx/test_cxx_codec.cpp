// SPDX-License-Identifier: MIT
// The C++ layer's typed template-table calls, owned buffers, width
// conversion and dump.  Every block the library allocates is counted by the
// hook recorder, which checks at the end of each test that it was released
// once, with the length it was allocated with.
#include <tlv/tlv.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/hook_recorder.hpp"
#include "support/wire.hpp"

namespace test_cxx_codec {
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
    EXPECT_EQ(tlv::status::ok, msgs.decode(c_bytes.data(), c_bytes.size(), back).error());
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
    EXPECT_EQ(tlv::status::truncated, msgs.decode(cut.data(), 0, back).error());  // 0 is not "no limit"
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
    EXPECT_EQ(tlv::status::no_memory, bags.decode(out->data(), out->size(), fixed).error());
    std::vector<uint32_t> room(static_cast<size_t>(need) / 4 + 1, 0);
    EXPECT_EQ(tlv::status::no_memory,
              bags.decode_into(out->data(), out->size(), room.data(), static_cast<size_t>(need) - 1).error());
    EXPECT_EQ(tlv::status::ok,
              bags.decode_into(out->data(), out->size(), room.data(), room.size() * 4).error());
    EXPECT_EQ(104u, reinterpret_cast<bag *>(room.data())->items[4]);  // NOLINT: variable part
}

// Every decode hands back how many TLVs went into each top-level entry, by
// entry index and by type; the counts come from the call, not from the
// table's cur_idx words, which the layer's decodes leave untouched.
TEST_F(CxxCodec, DecodesHandOutCountsAndPresence) {
    tlvu_template_entry *entries = msg_table.entries;
    for (int i = 0; i < 5; ++i) entries[i].cur_idx = 77;

    const Bytes full = encoded(kMsg);
    msg back{};
    auto all = msgs.decode(full.data(), full.size(), back);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(5u, all->size());
    const int32_t by_entry[] = {1, 4, 1, 0, 1};  // the group is counted at its head
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(by_entry[i], all->count_at(i)) << "entry " << i;
    EXPECT_EQ(4, all->count_of(T_SAMPLES));
    EXPECT_TRUE(all->present(T_STATUS));
    EXPECT_TRUE(all->present(T_WHERE));

    const Bytes part = tlvtest::array_of({tlvtest::tlv(T_ID, tlvtest::be32(5)),
                                          tlvtest::tlv(T_SAMPLES, tlvtest::be16(6)),
                                          tlvtest::tlv(T_SAMPLES, tlvtest::be16(7))});
    auto some = msgs.decode(part.data(), part.size(), back);
    ASSERT_TRUE(some.ok());
    EXPECT_TRUE(some->present(T_ID));
    EXPECT_TRUE(some->present_at(0));
    EXPECT_EQ(2, some->count_of(T_SAMPLES));
    EXPECT_FALSE(some->present(T_STATUS));
    EXPECT_FALSE(some->present(T_WHERE));
    EXPECT_FALSE(some->present(99));     // no entry maps it
    EXPECT_EQ(0, some->count_at(5));     // past the last entry

    auto owned = msgs.decode(part.data(), part.size());
    ASSERT_TRUE(owned.ok());
    EXPECT_EQ(2, owned->counts().count_of(T_SAMPLES));
    EXPECT_EQ(5u, (*owned)->id);
    tlv::result<tlv::owned<msg>> plain = msgs.decode(part.data(), part.size());
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(5u, (*plain)->id);

    for (int i = 0; i < 5; ++i) EXPECT_EQ(77, entries[i].cur_idx) << "entry " << i;
    for (int i = 0; i < 5; ++i) entries[i].cur_idx = 0;
}

// The counts of a table of more entries than a result holds inline are
// held in a block from the hooks, released with the result; when it cannot
// be had the decode is refused before it starts.
TEST_F(CxxCodec, CountsOfALargeTableAreAllocated) {
    constexpr size_t kEntries = tlv::field_counts::inline_entries + 8;
    struct wide {
        uint8_t fields[kEntries];
    };
    struct wide_table {
        tlvu_template_table header;
        tlvu_template_entry entries[kEntries + 1];
    };
    auto t = std::make_unique<wide_table>();
    t->header = TLVU_HEADER(wide, 0, nullptr);
    for (size_t i = 0; i < kEntries; ++i)
        t->entries[i] = TLVU_ENTRY(static_cast<uint32_t>(i + 1), 1, static_cast<int32_t>(i), 0, nullptr,
                                   nullptr, nullptr, nullptr, 0, nullptr);
    t->entries[kEntries] = TLVU_END;
    const tlv::table<wide> wides(TLVU_TABLE_PTR(*t));
    const Bytes bytes = tlvtest::array_of({tlvtest::tlv(static_cast<uint16_t>(kEntries), {9})});
    wide back{};
    {
        auto got = wides.decode(bytes.data(), bytes.size(), back);
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(1u, log().live_blocks());
        EXPECT_EQ(kEntries, got->size());
        EXPECT_EQ(1, got->count_at(kEntries - 1));
        EXPECT_EQ(0, got->count_at(0));
        EXPECT_EQ(9, back.fields[kEntries - 1]);
        tlv::field_counts moved = std::move(*got);
        EXPECT_TRUE(moved.present(static_cast<uint32_t>(kEntries)));
    }
    EXPECT_EQ(0u, log().live_blocks());
    back.fields[kEntries - 1] = 0;
    log().fail_malloc_at = log().mallocs + 1;
    EXPECT_EQ(tlv::status::no_memory, wides.decode(bytes.data(), bytes.size(), back).error());
    EXPECT_EQ(0, back.fields[kEntries - 1]);  // nothing decoded
}

// A table object decodes strictly unless made lenient: each row is bytes
// that the lenient decode stores as best it can, and the strict one
// refuses, through every call that decodes.
TEST_F(CxxCodec, StrictByDefaultLenientByName) {
    using tlvtest::tlv;
    const Bytes good_where = tlvtest::array_of({tlv(1, tlvtest::be16(9)), tlv(2, tlvtest::be32(8))});
    const Bytes short_where = tlvtest::array_of({tlv(1, tlvtest::be16(9)), tlv(2, tlvtest::be16(8))});
    const struct {
        const char *what;
        Bytes bytes;
        uint32_t single;  // the type get_field reads
    } rows[] = {
        {"a 4-byte field received with 2 bytes", tlvtest::array_of({tlv(T_ID, {0xAB, 0xAB})}), T_ID},
        {"a 4-byte field received with 8 bytes", tlvtest::array_of({tlv(T_ID, tlvtest::filler(8))}),
         T_ID},
        {"a field received twice",
         tlvtest::array_of({tlv(T_ID, tlvtest::be32(1)), tlv(T_ID, tlvtest::be32(2))}), T_ID},
        {"a group of 5 bytes received with 3", tlvtest::array_of({tlv(T_STATUS, {1, 2, 3})}),
         T_STATUS},
        {"a nested field of the wrong length", tlvtest::array_of({tlv(T_WHERE, short_where)}),
         T_WHERE},
    };
    const tlv::table<msg> lenient = msgs.lenient();
    EXPECT_EQ(tlv::decoding::strict, msgs.mode());
    EXPECT_EQ(tlv::decoding::lenient, lenient.mode());
    EXPECT_EQ(tlv::decoding::lenient,
              tlv::table<msg>(TLVU_TABLE_PTR(msg_table), tlv::decoding::lenient).mode());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        msg back{};
        EXPECT_EQ(tlv::status::error, msgs.decode(row.bytes.data(), row.bytes.size(), back).error());
        EXPECT_EQ(tlv::status::error, msgs.decode(row.bytes.data(), row.bytes.size()).error());
        EXPECT_EQ(tlv::status::ok, lenient.decode(row.bytes.data(), row.bytes.size(), back).error());
        EXPECT_EQ(tlv::status::ok, lenient.decode(row.bytes.data(), row.bytes.size()).error());
        if (row.single == T_ID) {
            EXPECT_EQ(tlv::status::error,
                      msgs.get_field<uint32_t>(row.bytes.data(), row.bytes.size(), T_ID).error());
            EXPECT_EQ(tlv::status::ok,
                      lenient.get_field<uint32_t>(row.bytes.data(), row.bytes.size(), T_ID).error());
        }
    }
    const Bytes fine = tlvtest::array_of({tlv(T_WHERE, good_where)});
    msg back{};
    EXPECT_EQ(tlv::status::ok, msgs.decode(fine.data(), fine.size(), back).error());
    EXPECT_EQ(8u, back.where.y);
}

// A strict decode into the caller's structure zero-fills it first, so an
// absent field reads 0; a lenient one keeps what the structure held.
// A refused decode's result carries the report: where, why and its line,
// in every decode form and in single-field access; a success reports none.
TEST_F(CxxCodec, RefusedDecodesCarryTheirReport) {
    using tlvtest::array_of;
    using tlvtest::be16;
    using tlvtest::be32;
    using tlvtest::tlv;
    // where.x (a u16) received with 4 bytes.
    const Bytes wire =
        array_of({tlv(T_ID, be32(1)), tlv(T_WHERE, array_of({tlv(1, be32(5))}))});
    const std::string line = "entry[4] type[4].entry[0] type[1]: length 4 differs from 2 at offset 20";
    msg m{};
    const auto into = msgs.decode(wire.data(), wire.size(), m);
    EXPECT_EQ(tlv::status::error, into.error());
    EXPECT_EQ(tlv::decode_reason::wrong_length, into.report().reason());
    EXPECT_EQ(20, into.report().offset());
    ASSERT_EQ(2u, into.report().depth());
    EXPECT_EQ(4, into.report().step(0).entry);
    EXPECT_EQ(line, into.report().line());
    const auto where = msgs.get_field<point>(wire.data(), wire.size(), T_WHERE);
    EXPECT_EQ(tlv::status::error, where.error());
    EXPECT_EQ(line, where.report().line());
    // As a plain result it still holds the failure.
    const tlv::result<tlv::field_counts> plain = msgs.decode(wire.data(), wire.size(), m);
    EXPECT_EQ(tlv::status::error, plain.error());

    const Bytes good = encoded(kMsg);
    const auto ok = msgs.decode(good.data(), good.size(), m);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(tlv::decode_reason::none, ok.report().reason());
    EXPECT_EQ("ok", ok.report().line());
    const auto short_one = msgs.decode(good.data(), 3, m);
    EXPECT_EQ(tlv::decode_reason::truncated, short_one.report().reason());
}

// A prepared table's results carry the reports of the table's own, for
// each decode form and single-field access, on damaged and sound arrays.
template <class A, class B>
void expect_same_report(const A &bare, const B &prepared) {
    EXPECT_EQ(bare.error(), prepared.error());
    EXPECT_EQ(bare.report().reason(), prepared.report().reason());
    EXPECT_EQ(bare.report().offset(), prepared.report().offset());
    EXPECT_EQ(bare.report().length(), prepared.report().length());
    EXPECT_EQ(bare.report().expected(), prepared.report().expected());
    ASSERT_EQ(bare.report().depth(), prepared.report().depth());
    for (size_t i = 0; i < bare.report().depth(); ++i) {
        EXPECT_EQ(bare.report().step(i).entry, prepared.report().step(i).entry);
        EXPECT_EQ(bare.report().step(i).type, prepared.report().step(i).type);
        EXPECT_EQ(bare.report().step(i).element, prepared.report().step(i).element);
    }
    EXPECT_EQ(bare.report().line(), prepared.report().line());
}

TEST_F(CxxCodec, APreparedTableCarriesTheSameReports) {
    using tlvtest::array_of;
    using tlvtest::be16;
    using tlvtest::be32;
    using tlvtest::concat;
    using tlvtest::header;
    using tlvtest::tlv;
    auto prepared_msgs = msgs.prepare();
    auto prepared_bags = bags.prepare();
    ASSERT_TRUE(prepared_msgs.ok());
    ASSERT_TRUE(prepared_bags.ok());
    const struct {
        const char *name;
        Bytes wire;
        tlv::decode_reason reason;
    } cases[] = {
        {"sound", encoded(kMsg), tlv::decode_reason::none},
        {"a nested value of the wrong length",
         array_of({tlv(T_ID, be32(1)), tlv(T_WHERE, array_of({tlv(1, be32(5))}))}),
         tlv::decode_reason::wrong_length},
        {"a damaged nested length",
         array_of({tlv(T_WHERE, concat({be32(1), header(1, 40), be16(1)}))}),
         tlv::decode_reason::truncated},
        {"one sample more than the array holds",
         array_of({tlv(T_SAMPLES, be16(1)), tlv(T_SAMPLES, be16(2)), tlv(T_SAMPLES, be16(3)),
                   tlv(T_SAMPLES, be16(4)), tlv(T_SAMPLES, be16(5))}),
         tlv::decode_reason::array_full},
        {"an item of the wrong length", array_of({tlv(1, be32(1)), tlv(1, be16(2))}),
         tlv::decode_reason::wrong_length},
        {"a count word cut short", Bytes{0, 0, 0}, tlv::decode_reason::truncated},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const void *w = c.wire.data();
        const size_t n = c.wire.size();
        msg into{};
        const auto bare = msgs.decode(w, n, into);
        expect_same_report(bare, prepared_msgs->decode(w, n, into));
        expect_same_report(msgs.decode(w, n), prepared_msgs->decode(w, n));
        expect_same_report(bags.decode(w, n), prepared_bags->decode(w, n));
        expect_same_report(msgs.get_field<point>(w, n, T_WHERE),
                           prepared_msgs->get_field<point>(w, n, T_WHERE));
        EXPECT_EQ(c.reason, bare.report().reason());
    }
}

TEST_F(CxxCodec, StrictDecodeClearsTheCallersStructure) {
    const Bytes only_id = tlvtest::array_of({tlvtest::tlv(T_ID, tlvtest::be32(3))});
    msg reused = kMsg;
    ASSERT_TRUE(msgs.decode(only_id.data(), only_id.size(), reused).ok());
    EXPECT_EQ(3u, reused.id);
    EXPECT_EQ(0u, reused.mask);
    EXPECT_EQ(0u, reused.where.y);
    reused = kMsg;
    ASSERT_TRUE(msgs.lenient().decode(only_id.data(), only_id.size(), reused).ok());
    EXPECT_EQ(3u, reused.id);
    EXPECT_EQ(kMsg.mask, reused.mask);
}

// The element ranges follow the table object's choice: strictly, an
// element of the wrong length ends the range with status::error.
TEST_F(CxxCodec, ElementRangesFollowTheDecodingChoice) {
    const Bytes bytes = tlvtest::array_of({tlvtest::tlv(T_SAMPLES, tlvtest::be16(1)),
                                           tlvtest::tlv(T_SAMPLES, tlvtest::be32(2)),
                                           tlvtest::tlv(T_SAMPLES, tlvtest::be16(3))});
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        const tlv::table<msg> t = strict ? msgs : msgs.lenient();
        auto range = t.elements<uint16_t>(bytes.data(), bytes.size(), T_SAMPLES);
        ASSERT_TRUE(range.ok());
        size_t seen = 0;
        for (uint16_t s : *range) {
            (void)s;
            ++seen;
        }
        EXPECT_EQ(strict ? 1u : 3u, seen);
        EXPECT_EQ(strict ? tlv::status::error : tlv::status::ok, range->end_status());
    }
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

// A user-defined entry's from_tlv_fn decodes into the whole structure (it
// writes the label at its place in `labelled`), so single-field access
// hands it nothing smaller than the structure.
struct labelled {
    uint32_t id;
    char label[12];
};

int32_t label_from_tlv(void *target, const void *value, int32_t length, int32_t) {
    char *label = static_cast<labelled *>(target)->label;
    const size_t n = static_cast<size_t>(length) < sizeof(labelled{}.label) - 1
                         ? static_cast<size_t>(length) : sizeof(labelled{}.label) - 1;
    std::memcpy(label, value, n);
    label[n] = '\0';
    return TLV_RC_OK;
}

TEST_F(CxxCodec, GetFieldOfAUserDefinedEntryTakesOnlyTheStructure) {
    TLVU_TABLE(labelled_table, 2) = {
        TLVU_HEADER(labelled, 0, nullptr),
        {TLVU_ENDIAN_FIELD(1, labelled, id), TLVU_USERDEF(2, 0, nullptr, label_from_tlv, nullptr),
         TLVU_END}};
    const tlv::table<labelled> labels(TLVU_TABLE_PTR(labelled_table));
    const Bytes bytes = tlvtest::array_of({tlvtest::tlv(2, {'e', 't', 'h', '0'})});
    EXPECT_EQ(tlv::status::bad_param, labels.get_field<uint32_t>(bytes.data(), bytes.size(), 2).error());
    auto whole = labels.get_field<labelled>(bytes.data(), bytes.size(), 2);
    ASSERT_TRUE(whole.ok());
    EXPECT_STREQ("eth0", whole->label);
}

// A chain of distinct tables, each naming the next one in two nested
// entries, so that 2^k paths lead to level k.  The layer's own walks
// (whether there is a variable part; what a nested field needs) visit
// each table once: followed path by path, 60 levels would never end.
struct cell {
    uint32_t a;
    uint32_t b;
};

TLVU_TABLE_TYPE(two_way_table, 2);

class CxxTableWalks : public tlvtest::EngineTest {
protected:
    static constexpr int kLevels = 60;

    // Level k names level k + 1 twice; the last level holds one field,
    // or a variable array when `variable_at_the_end`.
    void build(bool variable_at_the_end) {
        tables_.assign(kLevels + 1, two_way_table{});
        for (int k = 0; k <= kLevels; ++k) {
            two_way_table &t = tables_[static_cast<size_t>(k)];
            t.header = TLVU_HEADER(cell, 0, nullptr);
            if (k < kLevels) {
                tlvu_template_table *next = TLVU_TABLE_PTR(tables_[static_cast<size_t>(k) + 1]);
                t.entries[0] = TLVU_ENTRY(1, 8, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, next);
                t.entries[1] = TLVU_ENTRY(2, 8, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, next);
                t.entries[2] = TLVU_END;
            } else {
                const tlvu_template_entry field = TLVU_FIELD(1, cell, a, TLVU_EF_ENDIAN);
                const tlvu_template_entry items = TLVU_ENTRY(1, 4, 4, TLVU_EF_VAR_ARRAY, nullptr,
                                                             nullptr, nullptr, nullptr, 0, nullptr);
                t.entries[0] = variable_at_the_end ? items : field;
                t.entries[1] = TLVU_END;
            }
        }
    }
    tlvu_template_table *top() { return TLVU_TABLE_PTR(tables_[0]); }

    std::vector<two_way_table> tables_;
};

TEST_F(CxxTableWalks, EachTableIsWalkedOnce) {
    // An empty nested array as the value of type 1.
    const Bytes bytes = tlvtest::array_of({tlvtest::tlv(1, tlvtest::be32(0))});
    for (bool variable : {false, true}) {
        SCOPED_TRACE(variable ? "a variable array at the end" : "fixed sizes");
        build(variable);
        const tlv::table<cell> cells(top());
        EXPECT_EQ(variable, cells.has_variable_part());
        auto first = cells.get_field<cell>(bytes.data(), bytes.size(), 1);
        EXPECT_EQ(variable ? tlv::status::bad_param : tlv::status::ok, first.error());
    }
}

// A table reaching more distinct tables than one walk remembers is taken
// to have a variable part (the decode then asks the library for the size
// first), never walked past the walk's memory.
TEST_F(CxxTableWalks, MoreTablesThanAWalkRemembersCountAsVariable) {
    struct wide_table {
        tlvu_template_table header;
        tlvu_template_entry entries[tlv::detail::walk_capacity + 1];
    };
    TLVU_TABLE(leaf, 1) = {TLVU_HEADER(cell, 0, nullptr), {TLVU_FIELD(1, cell, a, 0), TLVU_END}};
    std::vector<decltype(leaf)> leaves(tlv::detail::walk_capacity, leaf);
    auto wide = std::make_unique<wide_table>();
    wide->header = TLVU_HEADER(cell, 0, nullptr);
    for (size_t i = 0; i < leaves.size(); ++i)
        wide->entries[i] = TLVU_ENTRY(static_cast<uint32_t>(i + 1), 8, 0, 0, nullptr, nullptr, nullptr,
                                      nullptr, 0, TLVU_TABLE_PTR(leaves[i]));
    wide->entries[leaves.size()] = TLVU_END;
    EXPECT_TRUE(tlv::table<cell>(TLVU_TABLE_PTR(*wide)).has_variable_part());
    // One leaf fewer fits: the answer is exact again.
    wide->entries[leaves.size() - 1] = TLVU_END;
    EXPECT_FALSE(tlv::table<cell>(TLVU_TABLE_PTR(*wide)).has_variable_part());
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
}  // namespace test_cxx_codec
