// SPDX-License-Identifier: MIT
// What the generated header gives beside the structures: the constants of
// each message (type numbers, slots of the counts, encoded sizes) and the
// C++ binding of the compiled codecs.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "differential.tlv.h"
#include "reading.tlv.h"

namespace test_generated_header {
namespace {

// The slots follow the table's entries, in which a group takes one per
// member: the fields after `flags` (three members) move by two.
static_assert(RECORD_ID_TYPE == 1 && RECORD_ID_INDEX == 0, "id");
static_assert(RECORD_FLAGS_TYPE == 10 && RECORD_FLAGS_INDEX == 11, "flags");
static_assert(RECORD_BLOB_TYPE == 11 && RECORD_BLOB_INDEX == 14, "blob, after the group");
static_assert(RECORD_ITEMS_TYPE == 14 && RECORD_ITEMS_INDEX == RECORD_ENTRIES - 1, "items");
static_assert(GEO_POSITION_ZONE_INDEX == 4 && GEO_POSITION_ZONE_TYPE == 4, "zone, after the group");

// 4 (count) + 8 + 8 (lat, lon) + 6 (fix) + 6 (zone).
static_assert(GEO_POSITION_ENCODED_SIZE == 32 && GEO_POSITION_MAX_ENCODED_SIZE == 32, "position");
// 4 + 12 (timestamp) + 4..19 (station) + 36 (where) + 0..4 * 6 (samples).
static_assert(READING_MAX_ENCODED_SIZE == 95, "reading");
#ifdef READING_ENCODED_SIZE
#error "a reading's string varies its size"
#endif
#if defined(SERIES_MAX_ENCODED_SIZE) || defined(RECORD_MAX_ENCODED_SIZE) || defined(WRAPPER_MAX_ENCODED_SIZE)
#error "a variable array has no bound"
#endif

TEST(GeneratedConstants, TheSizesAreThoseOfTheEncodings) {
    geo_position p{};
    p.lat = -1;
    EXPECT_EQ(geo_position_encoded_size(&p), GEO_POSITION_ENCODED_SIZE);

    reading r{};
    // The empty station, no samples.
    EXPECT_EQ(reading_encoded_size(&r), READING_MAX_ENCODED_SIZE - 15 - 4 * 6);
    std::memset(r.station, 'x', sizeof r.station - 1);
    r.samples_count = 4;
    EXPECT_EQ(reading_encoded_size(&r), READING_MAX_ENCODED_SIZE);
    std::vector<uint8_t> buffer(READING_MAX_ENCODED_SIZE);
    int32_t used = 0;
    EXPECT_EQ(reading_encode(&r, buffer.data(), READING_MAX_ENCODED_SIZE, &used), TLV_RC_OK);
    EXPECT_EQ(used, READING_MAX_ENCODED_SIZE);
}

TEST(GeneratedConstants, TheSlotsAreThoseOfTheCounts) {
    record r{};
    std::strcpy(r.name, "n");
    r.tags_count = 2;
    std::strcpy(r.tags[0], "a");
    std::strcpy(r.tags[1], "b");
    std::vector<uint8_t> wire(static_cast<size_t>(record_encoded_size(&r)));
    int32_t used = 0;
    ASSERT_EQ(record_encode(&r, wire.data(), static_cast<int32_t>(wire.size()), &used), TLV_RC_OK);
    record back{};
    int32_t counts[RECORD_ENTRIES];
    ASSERT_EQ(record_decode(&back, sizeof back, wire.data(), used, TLVU_CF_STRICT, counts), TLV_RC_OK);
    EXPECT_EQ(counts[RECORD_FLAGS_INDEX], 1);
    EXPECT_EQ(counts[RECORD_BLOB_INDEX], 1);
    EXPECT_EQ(counts[RECORD_TAGS_INDEX], 2);
    EXPECT_EQ(counts[RECORD_ITEMS_INDEX], 0);
}

// A record with three items, its variable part, in one block.
struct Block {
    Block() : bytes(static_cast<size_t>(record_struct_size(3))) {
        record *r = get();
        r->id = 42;
        r->samples_count = 3;
        r->samples[1] = 7;
        std::strcpy(r->name, "eth1");
        r->tags_count = 2;
        std::strcpy(r->tags[0], "a");
        std::strcpy(r->tags[1], "b");
        r->corners_count = 2;
        r->corners[1].y = -9;
        r->items_count = 3;
        for (int32_t k = 0; k < 3; ++k) *record_items_at(r, k) = 5u + static_cast<uint32_t>(k);
    }
    record *get() { return reinterpret_cast<record *>(bytes.data()); }
    std::vector<uint8_t> bytes;
};

TEST(GeneratedCodecBinding, GivesTheBytesOfTheCompiledCodecs) {
    Block b;
    const auto c = record_codec();
    const auto size = c.size(*b.get());
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(*size, static_cast<size_t>(record_encoded_size(b.get())));
    const auto encoded = c.encode(*b.get());
    ASSERT_TRUE(encoded.ok());
    std::vector<uint8_t> wire(*size);
    int32_t used = 0;
    ASSERT_EQ(record_encode(b.get(), wire.data(), static_cast<int32_t>(wire.size()), &used), TLV_RC_OK);
    ASSERT_EQ(encoded->size(), wire.size());
    EXPECT_EQ(std::memcmp(encoded->data(), wire.data(), wire.size()), 0);
    std::vector<uint8_t> memory(wire.size());
    EXPECT_EQ(c.encode(*b.get(), memory.data(), memory.size()).value(), wire.size());
    EXPECT_EQ(memory, wire);
    EXPECT_EQ(c.encode(*b.get(), memory.data(), memory.size() - 1).error(), tlv::status::error);
}

// Decoding owns its result, fills the count members at every level and
// gives the counts of what came.
TEST(GeneratedCodecBinding, DecodesIntoAnOwningResultWithItsCounts) {
    Block b;
    const auto wire = record_codec().encode(*b.get());
    ASSERT_TRUE(wire.ok());
    const auto back = record_codec().decode(wire->as_bytes());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->size_bytes(), b.bytes.size());
    EXPECT_EQ((*back)->id, 42u);
    EXPECT_EQ((*back)->items_count, 3);
    EXPECT_EQ((*back)->samples_count, 3);
    EXPECT_EQ((*back)->corners[1].y, -9);
    EXPECT_EQ(back->counts().count_of(RECORD_ITEMS_TYPE), 3);
    EXPECT_EQ(back->counts().count_at(RECORD_TAGS_INDEX), 2);
    EXPECT_EQ(record_codec().decoded_size(wire->data(), wire->size()).value(), b.bytes.size());

    // A chain of nodes in a wrapper: counts two levels down.
    std::vector<uint8_t> block(sizeof(wrapper) + 2 * sizeof(node), 0);
    wrapper *w = reinterpret_cast<wrapper *>(block.data());
    w->tree = node{1, 1};
    node_children_of(&w->tree)[0] = node{2, 1};
    node_children_of(&w->tree)[1] = node{3, 0};
    const auto chain = wrapper_codec().encode(*w);
    ASSERT_TRUE(chain.ok());
    const auto tree = wrapper_codec().decode(chain->as_bytes());
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ((*tree)->tree.children_count, 1);
    EXPECT_EQ(node_children_of(&(*tree)->tree)[0].children_count, 1);
    EXPECT_EQ(node_children_of(&(*tree)->tree)[1].value, 3);
}

// A package prefixes the C names and puts the C++ bindings in a namespace,
// with the message's own name for its structure.
TEST(GeneratedCodecBinding, LiveInTheNamespaceOfTheirPackage) {
    static_assert(std::is_same<geo::position, struct geo_position>::value, "the structure, in the namespace");
    geo::position p{};
    p.lat = 52;
    p.fix.satellites = 7;
    const auto wire = geo::position_codec().encode(p);
    ASSERT_TRUE(wire.ok());
    EXPECT_EQ(wire->size(), static_cast<size_t>(GEO_POSITION_ENCODED_SIZE));
    const auto back = geo::position_tlv_table().decode(wire->as_bytes());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ((*back)->lat, 52);
    EXPECT_EQ((*back)->fix.satellites, 7);
    reading r{};
    r.where = p;  // a field of a message of another package
    EXPECT_EQ(reading_codec().size(r).value(), static_cast<size_t>(READING_MAX_ENCODED_SIZE - 15 - 4 * 6));
}

// A reading that holds 1 of its 4 samples sends that one, through the
// engine's binding and the compiled one alike, and comes back holding it.
TEST(GeneratedCodecBinding, ABoundedArraySendsWhatItHolds) {
    reading r{};
    r.samples_count = 1;
    r.samples[0] = 0xbeef;
    r.samples[3] = 9;  // beyond the count: not sent
    const auto engine = reading_tlv_table().encode(r);
    const auto compiled = reading_codec().encode(r);
    ASSERT_TRUE(engine.ok() && compiled.ok());
    EXPECT_EQ(compiled->size(), static_cast<size_t>(READING_MAX_ENCODED_SIZE - 15 - 3 * 6));
    ASSERT_EQ(engine->size(), compiled->size());
    EXPECT_EQ(std::memcmp(engine->data(), compiled->data(), compiled->size()), 0);

    const auto by_engine = reading_tlv_table().decode(compiled->as_bytes());
    const auto by_codec = reading_codec().decode(compiled->as_bytes());
    ASSERT_TRUE(by_engine.ok() && by_codec.ok());
    for (const reading *back : {by_engine->get(), by_codec->get()}) {
        EXPECT_EQ(back->samples_count, 1);
        EXPECT_EQ(back->samples[0], 0xbeef);
        EXPECT_EQ(back->samples[3], 0);
    }

    // One level down: the compiled decoder and the engine set it there too.
    series sr{};
    sr.first = r;
    const auto nested = series_codec().encode(sr);
    ASSERT_TRUE(nested.ok());
    const auto nested_back = series_codec().decode(nested->as_bytes());
    ASSERT_TRUE(nested_back.ok());
    EXPECT_EQ((*nested_back)->first.samples_count, 1);
    series by_table;
    std::memset(&by_table, 0x7f, sizeof by_table);
    void *into = &by_table;
    ASSERT_EQ(tlvu_table_convert_tlv_to_struct_r(&into, nested->data(), static_cast<int32_t>(nested->size()),
                                                 TLVU_TABLE_PTR(series_table), TLVU_CF_CALLER_MEM, nullptr),
              TLV_RC_OK);
    EXPECT_EQ(by_table.first.samples_count, 1);

    for (const int32_t bad : {-1, 5}) {
        r.samples_count = bad;
        EXPECT_EQ(reading_tlv_table().encode(r).error(), tlv::status::error);
        EXPECT_EQ(reading_codec().encode(r).error(), tlv::status::error);
        EXPECT_EQ(reading_encoded_size(&r), -1);
    }
}

TEST(GeneratedCodecBinding, RefusesAsTheCompiledCodecsDo) {
    // name (type 6) of 9 bytes, for a string[8]: strict refuses, lenient cuts.
    const uint8_t wire[] = {0, 0, 0, 1, 0, 6, 0, 9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    EXPECT_EQ(record_codec().decode(wire, sizeof wire).error(), tlv::status::error);
    const auto lenient = record_codec().lenient().decode(wire, sizeof wire);
    ASSERT_TRUE(lenient.ok());
    EXPECT_STREQ((*lenient)->name, "abcdefg");
    EXPECT_EQ(record_codec().decode(wire, 3).error(), tlv::status::truncated);

    // Into the caller's structure: one without room for the items is refused.
    Block b;
    const auto encoded = record_codec().encode(*b.get());
    ASSERT_TRUE(encoded.ok());
    record small{};
    EXPECT_EQ(record_codec().decode(encoded->data(), encoded->size(), small).error(), tlv::status::no_memory);
    std::vector<uint8_t> room(b.bytes.size());
    const auto counts = record_codec().decode_into(encoded->data(), encoded->size(), room.data(), room.size());
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->count_of(RECORD_ITEMS_TYPE), 3);
    EXPECT_EQ(reinterpret_cast<const record *>(room.data())->items_count, 3);

    // An unknown type, reported on request.
    const uint8_t unknown[] = {0, 0, 0, 1, 0, 77, 0, 0};
    EXPECT_EQ(record_codec().decode(unknown, sizeof unknown, small, true).error(), tlv::status::unknown_type);
    EXPECT_TRUE(record_codec().decode(unknown, sizeof unknown, small).ok());
}

}  // namespace

namespace {

// The elements of a variable array follow the structure, of every kind:
// accessors to element k, const and not, and the size of the memory.
TEST(GeneratedVariableArrays, FollowTheStructureWithAccessorsOfEachKind) {
    EXPECT_EQ(hostrec_struct_size(0), static_cast<int32_t>(sizeof(hostrec)));
    EXPECT_EQ(hostrec_struct_size(3), static_cast<int32_t>(sizeof(hostrec) + 3 * 4));
    EXPECT_EQ(hostrec_struct_size(-1), -1);
    EXPECT_EQ(hostrec_struct_size(INT32_MAX), -1);
    EXPECT_EQ(node_struct_size(2), static_cast<int32_t>(3 * sizeof(node)));

    std::vector<uint8_t> block(static_cast<size_t>(hostrec_struct_size(3)), 0);
    hostrec *h = reinterpret_cast<hostrec *>(block.data());
    const hostrec *ch = h;
    EXPECT_EQ(reinterpret_cast<uint8_t *>(hostrec_words_at(h, 0)), block.data() + sizeof(hostrec));
    EXPECT_EQ(hostrec_words_at_const(ch, 2), hostrec_words_at(h, 0) + 8);  // char[4] each
    h->words_count = 3;
    std::strcpy(hostrec_words_at(h, 0), "abc");
    std::strcpy(hostrec_words_at(h, 2), "xy");
    void *buf = nullptr;
    int32_t len = 0, used = 0, size = 0;
    ASSERT_EQ(hostrec_encode_alloc(h, &buf, &len, &used), TLV_RC_OK);
    hostrec *back = nullptr;
    ASSERT_EQ(hostrec_decode_alloc(&back, &size, buf, used, 0, nullptr), TLV_RC_OK);
    EXPECT_EQ(size, hostrec_struct_size(3));
    EXPECT_STREQ(hostrec_words_at_const(back, 0), "abc");
    EXPECT_STREQ(hostrec_words_at_const(back, 1), "");
    EXPECT_STREQ(hostrec_words_at_const(back, 2), "xy");
    tlvu_free(back, static_cast<uint32_t>(size));
    tlvu_free(buf, static_cast<uint32_t>(len));

    // Messages: _of() is element 0.
    std::vector<node> nodes(2);
    EXPECT_EQ(node_children_at(&nodes[0], 0), node_children_of(&nodes[0]));
    EXPECT_EQ(node_children_at_const(&nodes[0], 0), &nodes[1]);
    // Scalars.
    std::vector<uint8_t> s(static_cast<size_t>(series_struct_size(2)));
    series *sr = reinterpret_cast<series *>(s.data());
    EXPECT_EQ(reinterpret_cast<uint8_t *>(series_deltas_at(sr, 1)), s.data() + sizeof(series) + 4);
}

}  // namespace
}  // namespace test_generated_header
