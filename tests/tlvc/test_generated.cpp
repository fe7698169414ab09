// SPDX-License-Identifier: MIT
// What the code tlvc generates does, for each feature of the language
// (fuzz/schemas/differential.tlv uses each once): the structures travel
// through the compiled codecs and through the engine under the generated
// tables, in C and C++, with the same bytes; the differential targets
// cover the rest of the input space.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "differential.tlv.h"
#include "round_trip_c.h"

namespace test_generated {
namespace {

// A record and its variable array, in one block.
struct RecordBlock {
    explicit RecordBlock(int32_t items) : bytes(sizeof(record) + 8 * sizeof(uint32_t)) {
        r()->items_count = items;
    }
    record *r() { return reinterpret_cast<record *>(bytes.data()); }
    uint32_t *items() { return record_items_at(r(), 0); }
    std::vector<uint8_t> bytes;
};

// Encodes into a buffer of exactly the size the query reports and expects all of it to be used, so
// a size query that disagrees with the encoder fails here. The checks are EXPECT since ASSERT
// cannot be used in a function that returns a value.
std::vector<uint8_t> compiled_bytes(const record *r) {
    std::vector<uint8_t> out(static_cast<size_t>(record_encoded_size(r)));
    int32_t used = 0;
    EXPECT_EQ(record_encode(r, out.data(), static_cast<int32_t>(out.size()), &used), TLV_RC_OK);
    EXPECT_EQ(used, static_cast<int32_t>(out.size()));
    return out;
}

// Starts from a null buffer of length 0, so the engine supplies the memory. Two lengths come back:
// used bounds the encoded bytes to copy, len goes to tlvu_free with the block.
std::vector<uint8_t> engine_bytes(tlvu_template_table *table, void *s) {
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    EXPECT_EQ(tlvu_table_convert_struct_to_tlv(&buf, &len, table, s, 0, &used, 0), TLV_RC_OK);
    std::vector<uint8_t> out(static_cast<const uint8_t *>(buf), static_cast<const uint8_t *>(buf) + used);
    tlvu_free(buf, static_cast<uint32_t>(len));
    return out;
}

void fill(RecordBlock &b) {
    record *r = b.r();
    r->id = 0x11223344;
    r->port = 8080;
    r->big = -5;
    r->ratio = 1.5f;
    r->precise = -2.25;
    r->small = -3;
    std::memcpy(r->mac, "\x01\x02\x03\x04\x05\x06", 6);
    std::strcpy(r->name, "eth0");
    r->samples_count = 3;
    r->samples[0] = 1;
    r->samples[1] = 2;
    r->samples[2] = 3;
    r->where = point{4, -4};
    r->corners_count = 2;
    r->corners[0] = point{5, 6};
    r->corners[1] = point{7, 8};
    r->flags.flag = 9;
    r->flags.mask = 0xa0b0c0d0;
    r->flags.half = 0x1234;
    std::memcpy(r->blob, "\x01userdef", 8);
    r->tags_count = 2;
    std::strcpy(r->tags[0], "red");
    std::strcpy(r->tags[1], "blue");
    for (int32_t k = 0; k < r->items_count; ++k) b.items()[k] = 100u + static_cast<uint32_t>(k);
}

void expect_same_record(record *got, RecordBlock &want) {
    record *w = want.r();
    EXPECT_EQ(got->id, w->id);
    EXPECT_EQ(got->port, w->port);
    EXPECT_EQ(got->big, w->big);
    EXPECT_EQ(got->ratio, w->ratio);
    EXPECT_EQ(got->precise, w->precise);
    EXPECT_EQ(got->small, w->small);
    EXPECT_EQ(std::memcmp(got->mac, w->mac, 6), 0);
    EXPECT_STREQ(got->name, w->name);
    EXPECT_EQ(std::memcmp(got->samples, w->samples, sizeof w->samples), 0);
    EXPECT_EQ(got->where.x, w->where.x);
    EXPECT_EQ(got->where.y, w->where.y);
    EXPECT_EQ(got->corners[1].y, w->corners[1].y);
    EXPECT_EQ(got->flags.flag, w->flags.flag);
    EXPECT_EQ(got->flags.mask, w->flags.mask);
    EXPECT_EQ(got->flags.half, w->flags.half);
    EXPECT_EQ(std::memcmp(got->blob, w->blob, 8), 0);
    EXPECT_STREQ(got->tags[1], w->tags[1]);
    for (int32_t k = 0; k < w->items_count; ++k) EXPECT_EQ(*record_items_at_const(got, k), want.items()[k]);
}

TEST(GeneratedTables, PassTheTableCheck) {
    for (tlvu_template_table *t : {TLVU_TABLE_PTR(point_table), TLVU_TABLE_PTR(record_table),
                                   TLVU_TABLE_PTR(hostrec_table), TLVU_TABLE_PTR(node_table),
                                   TLVU_TABLE_PTR(wrapper_table)}) {
        int32_t bad = 0;
        EXPECT_EQ(tlvu_table_check(t, &bad), TLV_RC_OK) << bad;
    }
}

TEST(GeneratedCodecs, EveryFeatureTravelsThroughBothCodecs) {
    RecordBlock b(3);
    fill(b);
    const std::vector<uint8_t> wire = compiled_bytes(b.r());
    EXPECT_EQ(wire, engine_bytes(TLVU_TABLE_PTR(record_table), b.r()));

    // Compiled decode, library memory: the count members say what came.
    record *back = nullptr;
    int32_t size = 0, counts[RECORD_ENTRIES];
    ASSERT_EQ(record_decode_alloc(&back, &size, wire.data(), static_cast<int32_t>(wire.size()),
                                  TLVU_CF_STRICT, counts),
              TLV_RC_OK);
    EXPECT_EQ(size, static_cast<int32_t>(sizeof(record) + 3 * sizeof(uint32_t)));  // the items follow it
    EXPECT_EQ(size, record_struct_size(3));
    expect_same_record(back, b);
    EXPECT_EQ(back->items_count, 3);
    EXPECT_EQ(back->samples_count, 3);
    EXPECT_EQ(back->tags_count, 2);
    tlvu_free(back, static_cast<uint32_t>(size));

    // The engine under the generated table reads the same bytes the same way.
    void *engine = nullptr;
    int32_t engine_counts[RECORD_ENTRIES];
    ASSERT_EQ(tlvu_table_convert_tlv_to_struct_r(&engine, wire.data(), static_cast<int32_t>(wire.size()),
                                                 TLVU_TABLE_PTR(record_table), TLVU_CF_STRICT, engine_counts),
              TLV_RC_OK);
    expect_same_record(static_cast<record *>(engine), b);
    EXPECT_EQ(static_cast<record *>(engine)->samples_count, 3);  // the engine sets the bounded counts
    EXPECT_EQ(static_cast<record *>(engine)->corners_count, 2);
    EXPECT_EQ(static_cast<record *>(engine)->tags_count, 2);
    EXPECT_EQ(std::memcmp(counts, engine_counts, sizeof counts), 0);
    tlvu_free(engine, static_cast<uint32_t>(size));
}

TEST(GeneratedCodecs, ByteOrderFollowsTheMessageAndTheField) {
    RecordBlock b(0);
    b.r()->id = 0x01020304;  // network order (the message's)
    b.r()->port = 0x0506;    // [host]
    const std::vector<uint8_t> wire = compiled_bytes(b.r());
    // Count word, then id (type 1, length 4) and port (type 2, length 2).
    EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 4, wire.begin() + 12),
              (std::vector<uint8_t>{0, 1, 0, 4, 1, 2, 3, 4}));
    uint16_t port;
    std::memcpy(&port, &wire[16], 2);
    EXPECT_EQ(port, 0x0506);

    // A host-order message: count, types and lengths in host order; a
    // [network] field and group in network order.
    std::vector<uint8_t> h(sizeof(hostrec) + 8, 0);
    hostrec *hr = reinterpret_cast<hostrec *>(h.data());
    hr->b = 0x0102030405060708ull;
    hr->g.x = 0x0a0b;
    hr->pairs_count = 2;
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(hostrec_encode_alloc(hr, &buf, &len, &used), TLV_RC_OK);
    const uint8_t *w = static_cast<const uint8_t *>(buf);
    uint32_t count;
    std::memcpy(&count, w, 4);
    EXPECT_EQ(count, 6u);  // a, b, g, p and two pairs
    EXPECT_EQ(std::memcmp(w + 4 + 8 + 4, "\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0);  // b
    EXPECT_EQ(std::memcmp(w + 4 + 8 + 12 + 4, "\x0a\x0b", 2), 0);                      // g.x
    tlvu_free(buf, static_cast<uint32_t>(len));
}

TEST(GeneratedCodecs, RecursiveChainsTravelAndTreesAreRefused) {
    std::vector<node> nodes(3);
    for (int i = 0; i < 3; ++i) nodes[i] = node{10 * i, i < 2 ? 1 : 0};
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(node_encode_alloc(nodes.data(), &buf, &len, &used), TLV_RC_OK);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + used),
              engine_bytes(TLVU_TABLE_PTR(node_table), nodes.data()));
    node *back = nullptr;
    int32_t size = 0;
    ASSERT_EQ(node_decode_alloc(&back, &size, buf, used, 0, nullptr), TLV_RC_OK);
    ASSERT_EQ(size, static_cast<int32_t>(3 * sizeof(node)));
    EXPECT_EQ(back[2].value, 20);
    EXPECT_EQ(node_children_of(&back[0]), &back[1]);
    EXPECT_EQ(back[0].children_count, 1);
    EXPECT_EQ(back[2].children_count, 0);
    tlvu_free(back, static_cast<uint32_t>(size));

    // A bound on the structure: refused before allocating beyond it, as the
    // engine's bounded decode refuses it.
    const int32_t whole = static_cast<int32_t>(3 * sizeof(node));
    for (const int32_t bound : {whole, whole - 1, 0}) {
        back = nullptr;
        void *engine = nullptr;
        const int32_t rc = node_decode_alloc_bounded(&back, &size, buf, used, 0, nullptr, bound);
        EXPECT_EQ(rc, bound >= whole ? TLV_RC_OK : TLV_RC_NO_MEMORY) << bound;
        EXPECT_EQ(rc, tlvu_table_convert_tlv_to_struct_bounded(&engine, buf, used,
                                                               TLVU_TABLE_PTR(node_table), 0,
                                                               nullptr, bound));
        EXPECT_EQ(back == nullptr, rc != TLV_RC_OK);
        EXPECT_EQ(engine == nullptr, rc != TLV_RC_OK);
        if (back != nullptr) tlvu_free(back, static_cast<uint32_t>(size));
        if (engine != nullptr) tlvu_free(engine, static_cast<uint32_t>(whole));
    }
    tlvu_free(buf, static_cast<uint32_t>(len));

    // A root with two children, the first with one of its own: a tree.
    std::vector<node> tree = {node{1, 2}, node{2, 1}, node{3, 0}};
    EXPECT_EQ(node_encode_alloc(tree.data(), &buf, &len, &used), TLV_RC_ERROR);
    EXPECT_EQ(buf, nullptr);

    // 64 slots that each claim the next two as children share them: sized
    // child by child that would take days; refused as a tree at once, by
    // the size and by both encodings.
    std::vector<node> shared(64);
    for (int j = 0; j < 64; ++j) shared[j] = node{j, j < 62 ? 2 : 63 - j};
    EXPECT_EQ(node_encoded_size(shared.data()), -1);
    EXPECT_EQ(tlvu_table_size(TLVU_TABLE_PTR(node_table), shared.data()), -1);
    EXPECT_EQ(node_encode_alloc(shared.data(), &buf, &len, &used), TLV_RC_ERROR);
    EXPECT_EQ(buf, nullptr);
    std::vector<uint8_t> room(4096);
    EXPECT_EQ(node_encode(shared.data(), room.data(), static_cast<int32_t>(room.size()), &used),
              TLV_RC_ERROR);

    // Deeper than TLVU_MAX_NESTING.
    std::vector<node> deep(TLVU_MAX_NESTING + 2, node{0, 1});
    deep.back().children_count = 0;
    EXPECT_EQ(node_encoded_size(deep.data()), -1);
    EXPECT_EQ(node_encode_alloc(deep.data(), &buf, &len, &used), TLV_RC_ERROR);
}

TEST(GeneratedCodecs, InitFunctionAndCallerMemory) {
    const uint8_t empty[4] = {0, 0, 0, 0};
    std::vector<uint8_t> memory(sizeof(wrapper), 0xcc);
    wrapper *w = reinterpret_cast<wrapper *>(memory.data());
    ASSERT_EQ(wrapper_decode(w, static_cast<int32_t>(memory.size()), empty, 4, TLVU_CF_STRICT, nullptr),
              TLV_RC_OK);
    EXPECT_EQ(w->tag, 0x70 + sizeof(wrapper) % 16);  // wrapper_init saw the zero-filled structure
    EXPECT_EQ(w->tree.children_count, 0);
    // A structure too small for what the array needs is refused untouched.
    std::vector<node> two = {node{1, 1}, node{2, 0}};
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(node_encode_alloc(two.data(), &buf, &len, &used), TLV_RC_OK);
    node one{7, 7};
    EXPECT_EQ(node_decode(&one, sizeof one, buf, used, 0, nullptr), TLV_RC_NO_MEMORY);
    EXPECT_EQ(one.value, 7);
    tlvu_free(buf, static_cast<uint32_t>(len));
}

TEST(GeneratedCodecs, StrictDecodingRefusesWhatLenientStores) {
    // One TLV: name (type 6) holding 9 bytes, for a string[8].
    const uint8_t wire[] = {0, 0, 0, 1, 0, 6, 0, 9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    RecordBlock b(0);
    EXPECT_EQ(record_decode(b.r(), static_cast<int32_t>(b.bytes.size()), wire, sizeof wire, 0, nullptr),
              TLV_RC_OK);
    // Lenient decoding keeps seven characters, which with the terminator fill the eight bytes; h
    // and i are dropped.
    EXPECT_STREQ(b.r()->name, "abcdefg");
    EXPECT_EQ(record_decode(b.r(), static_cast<int32_t>(b.bytes.size()), wire, sizeof wire, TLVU_CF_STRICT,
                            nullptr),
              TLV_RC_ERROR);
}

TEST(GeneratedCodecs, CxxBindingUsesTheGeneratedTable) {
    // No items, because the plain record decoded into below has no room behind it for a variable
    // array.
    RecordBlock b(0);
    fill(b);
    const auto t = record_tlv_table();
    const auto encoded = t.encode(*b.r());
    ASSERT_TRUE(encoded.ok());
    const std::vector<uint8_t> wire = compiled_bytes(b.r());
    // Must hold before the memcmp, which reads wire.size() bytes from both buffers.
    ASSERT_EQ(encoded.value().size(), wire.size());
    EXPECT_EQ(std::memcmp(encoded.value().data(), wire.data(), wire.size()), 0);
    record back{};
    EXPECT_EQ(t.decode(wire.data(), wire.size(), back), tlv::status::ok);
    EXPECT_EQ(back.flags.mask, b.r()->flags.mask);
}

// The engine stores the elements but knows nothing of the members that
// count them: the binding fills them afterwards, in nested structures too.
TEST(GeneratedCodecs, CxxBindingFillsTheCountMembersAtEveryLevel) {
    RecordBlock b(3);
    fill(b);
    const std::vector<uint8_t> wire = compiled_bytes(b.r());
    std::vector<uint8_t> memory(b.bytes.size(), 0);
    ASSERT_EQ(record_tlv_table().decode_into(wire.data(), wire.size(), memory.data(), memory.size()).error(),
              tlv::status::ok);
    const record *back = reinterpret_cast<const record *>(memory.data());
    EXPECT_EQ(back->samples_count, 3);
    EXPECT_EQ(back->corners_count, 2);
    EXPECT_EQ(back->tags_count, 2);
    EXPECT_EQ(back->items_count, 3);

    // A wrapper holding a chain of three nodes: counts two levels down.
    std::vector<uint8_t> block(sizeof(wrapper) + 2 * sizeof(node), 0);
    wrapper *w = reinterpret_cast<wrapper *>(block.data());
    w->tree = node{1, 1};
    node *chain = node_children_of(&w->tree);
    chain[0] = node{2, 1};
    chain[1] = node{3, 0};
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(wrapper_encode_alloc(w, &buf, &len, &used), TLV_RC_OK);
    const auto decoded = wrapper_tlv_table().decode(buf, static_cast<size_t>(used));
    ASSERT_TRUE(decoded.ok());
    wrapper *d = decoded.value().get();
    EXPECT_EQ(d->tree.children_count, 1);
    EXPECT_EQ(node_children_of(&d->tree)[0].children_count, 1);
    EXPECT_EQ(node_children_of(&d->tree)[1].children_count, 0);
    EXPECT_EQ(node_children_of(&d->tree)[1].value, 3);
    tlvu_free(buf, static_cast<uint32_t>(len));
}

// A string field whose N bytes hold no NUL would not decode back: both
// codecs refuse it.
TEST(GeneratedCodecs, AStringWithoutANulIsRefused) {
    RecordBlock b(0);
    fill(b);
    std::memcpy(b.r()->name, "abcdefgh", 8);
    std::vector<uint8_t> out(1024);
    int32_t used = 0;
    EXPECT_EQ(record_encode(b.r(), out.data(), static_cast<int32_t>(out.size()), &used), TLV_RC_ERROR);
    void *buf = nullptr;
    int32_t len = 0;
    EXPECT_EQ(record_encode_alloc(b.r(), &buf, &len, &used), TLV_RC_ERROR);
    EXPECT_EQ(buf, nullptr);
    EXPECT_FALSE(record_tlv_table().encode(*b.r()).ok());
    b.r()->name[7] = '\0';
    EXPECT_EQ(record_encode(b.r(), out.data(), static_cast<int32_t>(out.size()), &used), TLV_RC_OK);
}

// Network-order TLV arrays, for the damaged inputs below.
using Wire = std::vector<uint8_t>;
Wire be(uint32_t v, int bytes) {
    Wire out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}
Wire cat(std::initializer_list<Wire> parts) {
    Wire out;
    for (const Wire &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Wire element(uint16_t type, const Wire &value) {
    return cat({be(type, 2), be(static_cast<uint32_t>(value.size()), 2), value});
}
Wire array(uint32_t count, std::initializer_list<Wire> elements) {
    Wire out = be(count, 4);
    for (const Wire &e : elements) out.insert(out.end(), e.begin(), e.end());
    return out;
}

// The same damaged input gives the same status from the compiled codecs,
// the engine's re-entrant decode under the generated table and the C++
// layer: nested values whose bytes are not exactly their elements
// (strict), unmapped types inside a nested value (the rest is decoded all
// the same), a damaged nested length.
TEST(GeneratedCodecs, DamagedInputsGetTheSameStatusEverywhere) {
    const Wire point = array(2, {element(1, be(3, 2)), element(2, be(4, 4))});
    struct Case {
        const char *what;
        Wire wire;
        uint32_t flags;
        int32_t status;
        uint32_t id = 7;  // after a success: the TLV after the nested value
    };
    const Case cases[] = {
        {"a valid point", array(2, {element(8, point), element(1, be(7, 4))}), TLVU_CF_STRICT,
         TLV_RC_OK},
        {"a point with 5 bytes after its elements",
         array(2, {element(8, cat({point, Wire(5, 0)})), element(1, be(7, 4))}), TLVU_CF_STRICT,
         TLV_RC_ERROR},
        {"a point that counts 1 and holds 2",
         array(1, {element(8, array(1, {element(1, be(3, 2)), element(2, be(4, 4))}))}),
         TLVU_CF_STRICT, TLV_RC_ERROR},
        {"the same, lenient",
         array(1, {element(8, array(1, {element(1, be(3, 2)), element(2, be(4, 4))}))}), 0,
         TLV_RC_OK, 0},
        {"an unmapped type in a point, reported",
         array(2, {element(8, array(2, {element(9, {}), element(1, be(3, 2))})),
                   element(1, be(7, 4))}),
         TLVU_CF_REPORT_UNKNOWN, TLV_RC_UNKNOWN_TYPE},
        {"a damaged length in a point",
         array(2, {element(8, cat({be(1, 4), be(1, 2), be(40, 2), be(3, 2)})),
                   element(1, be(7, 4))}),
         0, TLV_RC_TRUNCATED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = static_cast<int32_t>(c.wire.size());
        RecordBlock compiled(0), engine(0), cxx(0);
        EXPECT_EQ(record_decode(compiled.r(), static_cast<int32_t>(compiled.bytes.size()),
                                c.wire.data(), size, c.flags, nullptr),
                  c.status);
        void *p = engine.r();
        EXPECT_EQ(tlvu_table_convert_tlv_to_struct_r(&p, c.wire.data(), size,
                                                     record_tlv_table().get(),
                                                     c.flags | TLVU_CF_CALLER_MEM, nullptr),
                  c.status);
        const auto t = (c.flags & TLVU_CF_STRICT) != 0 ? record_tlv_table()
                                                       : record_tlv_table().lenient();
        EXPECT_EQ(static_cast<int32_t>(t.decode_into(c.wire.data(), c.wire.size(), cxx.r(),
                                                     cxx.bytes.size(),
                                                     (c.flags & TLVU_CF_REPORT_UNKNOWN) != 0)
                                           .error()),
                  c.status);
        if (c.status == TLV_RC_OK || c.status == TLV_RC_UNKNOWN_TYPE) {
            EXPECT_EQ(compiled.r()->id, c.id);
            EXPECT_EQ(engine.r()->id, c.id);
            EXPECT_EQ(cxx.r()->id, c.id);
        }
    }

    // A structure too small for what the array needs (a node with two
    // hops into a wrapper's own size): TLV_RC_NO_MEMORY from all three.
    std::vector<uint8_t> block(sizeof(wrapper) + 2 * sizeof(node), 0);
    wrapper *w = reinterpret_cast<wrapper *>(block.data());
    w->tree = node{1, 1};
    node_children_of(&w->tree)[0] = node{2, 1};
    node_children_of(&w->tree)[1] = node{3, 0};
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(wrapper_encode_alloc(w, &buf, &len, &used), TLV_RC_OK);
    std::vector<uint8_t> small(sizeof(wrapper), 0);
    EXPECT_EQ(wrapper_decode(reinterpret_cast<wrapper *>(small.data()),
                             static_cast<int32_t>(small.size()), buf, used, 0, nullptr),
              TLV_RC_NO_MEMORY);
    void *p = small.data();
    EXPECT_EQ(tlvu_table_convert_tlv_to_struct_bounded(&p, buf, used, wrapper_tlv_table().get(),
                                                       TLVU_CF_CALLER_MEM, nullptr,
                                                       static_cast<int32_t>(small.size())),
              TLV_RC_NO_MEMORY);
    EXPECT_EQ(wrapper_tlv_table().decode_into(buf, static_cast<size_t>(used), small.data(),
                                              small.size()).error(),
              tlv::status::no_memory);
    tlvu_free(buf, static_cast<uint32_t>(len));
}

// On failure the printed value is the line of the failed check in the C source.
TEST(GeneratedCodecs, WorkFromC) { EXPECT_EQ(tlvc_c_round_trip(), 0); }

}  // namespace
}  // namespace test_generated
