// SPDX-License-Identifier: MIT
// The re-entrant forms (tlvu_table_convert_tlv_to_struct_r, tlvu_get_field_r):
// they write nothing outside the caller's memory and hand out per-entry
// counts; and the per-call counters behind every decode, which let a
// recursive structure keep every element of a list and refuse a tree that
// cannot be laid out flat.
#include <tlv/template.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/hook_recorder.hpp"
#include "support/recursive_chain.hpp"
#include "support/wire.hpp"

namespace test_reentrant {
namespace {

using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::Bytes;
using tlvtest::ChainNode;
using tlvtest::concat;
using tlvtest::tlv;

struct Point {
    uint16_t x;
    uint16_t y;
};

// Only the first element of items lies inside the declared structure; decoded elements beyond it
// follow in the same block, so a Message needs memory sized for its list, not just
// sizeof(Message).
struct Message {
    uint32_t id;
    uint16_t samples[2];
    uint8_t flag;
    uint16_t mask;
    Point where;
    uint32_t items[1];  // variable array, the last member
};

// Five types serve six table entries, because flag and mask travel together in one kStatus TLV.
enum : uint16_t { kId = 1, kSamples, kStatus, kWhere, kItems };

TLVU_TABLE_OF(point_table, TLVU_HEADER(Point, 0, nullptr), TLVU_ENDIAN_FIELD(1, Point, x),
              TLVU_ENDIAN_FIELD(2, Point, y));

// The order of entries matters: the tests index entries[] and counts[] by position, with samples
// at 1, the group head at 2, its member at 3 and items at 5. Inserting an entry shifts all of
// these.
TLVU_TABLE_OF(message_table, TLVU_HEADER(Message, 0, nullptr),
              TLVU_ENDIAN_FIELD(kId, Message, id),
              TLVU_ARRAY(kSamples, Message, samples, TLVU_EF_ENDIAN),
              TLVU_GROUP_HEAD(kStatus, Message, flag, TLVU_EF_ENDIAN),
              TLVU_GROUP_MEMBER(kStatus, Message, mask),
              TLVU_NESTED(kWhere, Message, where, TLVU_TABLE_PTR(point_table)),
              TLVU_VAR_ARRAY(kItems, Message, items, TLVU_EF_ENDIAN, nullptr));

// Must equal the number of fields in message_table, since it sizes the counts arrays, which get
// one slot per entry, group members included.
constexpr int kEntries = 6;

tlvu_template_table *table() { return TLVU_TABLE_PTR(message_table); }

// The kStatus value packs the group without the structure's padding: 9 is the one-byte flag, and
// 0, 3 is mask in network order. The nested array carries x alone, so y is never sent.
Bytes message_bytes() {
    return array_of({tlv(kId, be32(7)), tlv(kSamples, be16(1)), tlv(kSamples, be16(2)),
                     tlv(kStatus, {9, 0, 3}), tlv(kWhere, array_of({tlv(1, be16(4))})),
                     tlv(kItems, be32(10)), tlv(kItems, be32(11)), tlv(kItems, be32(12))});
}

// Copies the object's raw bytes, so comparing two copies reveals a change in any word. Pointers
// are compared by value only, which is why the nested point_table needs a copy of its own.
template <class Table>
Bytes bytes_of(const Table &t) {
    const auto *b = reinterpret_cast<const uint8_t *>(&t);
    return Bytes(b, b + sizeof t);
}

class Reentrant : public tlvtest::EngineTest {};

// The re-entrant forms leave every word of the tables as it was: no
// cur_idx, and a group head declared -1 stays -1.
TEST_F(Reentrant, WritesNothingIntoTheTables) {
    const Bytes wire = message_bytes();
    int32_t size = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(
                             &size, wire.data(), static_cast<uint32_t>(wire.size()), table()));
    // Taken after the size query, so the comparison below covers the re-entrant calls alone.
    const Bytes before = bytes_of(message_table), before_point = bytes_of(point_table);
    void *decoded = nullptr;
    int32_t counts[kEntries];
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct_r(&decoded, wire.data(),
                                                            static_cast<int32_t>(wire.size()),
                                                            table(), TLVU_CF_STRICT, counts));
    // A group is written from its head onwards at the structure's own spacing, so the buffer must
    // hold flag, the padding and mask, not merely the three bytes on the wire.
    uint8_t status[8];
    ASSERT_EQ(TLV_RC_OK, tlvu_get_field_r(status, wire.data(), static_cast<int32_t>(wire.size()),
                                          kStatus, 0, table()));
    Point where{};
    ASSERT_EQ(TLV_RC_OK, tlvu_get_field_r(&where, wire.data(), static_cast<int32_t>(wire.size()),
                                          kWhere, 0, table()));
    EXPECT_EQ(before, bytes_of(message_table));
    EXPECT_EQ(before_point, bytes_of(point_table));
    EXPECT_EQ(-1, message_table.entries[2].group_len);

    const auto *m = static_cast<const Message *>(decoded);
    EXPECT_EQ(7u, m->id);
    EXPECT_EQ(3u, m->mask);
    EXPECT_EQ(4, m->where.x);
    // Index 2 is past the declared array but inside the allocated block, which was sized for the
    // three items received.
    EXPECT_EQ(12u, m->items[2]);
    tlvu_free(decoded, static_cast<uint32_t>(size));

    // The classic decode still leaves its counts in cur_idx, and caches
    // the group's length.
    decoded = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(&decoded, wire.data(),
                                                          static_cast<int32_t>(wire.size()),
                                                          table(), 0));
    EXPECT_EQ(2, message_table.entries[1].cur_idx);
    EXPECT_EQ(3, message_table.entries[5].cur_idx);
    // One byte of flag plus two of mask.
    EXPECT_EQ(3, message_table.entries[2].group_len);
    tlvu_free(decoded, static_cast<uint32_t>(size));
    // The table is a global, so the cached length is put back to -1; otherwise a repeated run of
    // this test would fail its check of the declared value.
    message_table.entries[2].group_len = -1;
}

// counts[i]: the elements of an array entry, presence (or repetitions) of
// any other; whatever the status.
TEST_F(Reentrant, CountsWhatEachEntryReceived) {
    struct Row {
        const char *name;
        Bytes wire;
        int32_t rc;
        std::vector<int32_t> counts;
    };
    // Counts follow table order. In the first row the group is counted once at its head and its
    // member stays 0. The two failing rows keep what arrived before the error: the third sample
    // stops the decode, so the kId after it is not counted, and the one-byte kId is refused after
    // one item was stored.
    const Row rows[] = {
        {"every field", message_bytes(), TLV_RC_OK, {1, 2, 1, 0, 1, 3}},
        {"an empty array", array_of({}), TLV_RC_OK, {0, 0, 0, 0, 0, 0}},
        {"a field received twice", array_of({tlv(kId, be32(1)), tlv(kId, be32(2))}), TLV_RC_OK,
         {2, 0, 0, 0, 0, 0}},
        {"a full fixed array",
         array_of({tlv(kItems, be32(1)), tlv(kSamples, be16(1)), tlv(kSamples, be16(2)),
                   tlv(kSamples, be16(3)), tlv(kId, be32(1))}),
         TLV_RC_ARRAY_FULL,
         {0, 2, 0, 0, 0, 1}},
        {"a refused value (strict)", array_of({tlv(kItems, be32(1)), tlv(kId, {1})}),
         TLV_RC_ERROR,
         {0, 0, 0, 0, 0, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        uint8_t memory[64] = {};
        void *p = memory;
        // No row expects -5, so a slot the decode left unwritten shows up as a mismatch, even for
        // an entry that received nothing.
        std::vector<int32_t> counts(kEntries, -5);
        // Strict mode is set just for the row that expects TLV_RC_ERROR; the full array is
        // reported without it.
        const uint32_t flags = TLVU_CF_CALLER_MEM | (row.rc == TLV_RC_ERROR ? TLVU_CF_STRICT : 0);
        EXPECT_EQ(row.rc, tlvu_table_convert_tlv_to_struct_r(&p, row.wire.data(),
                                                             static_cast<int32_t>(row.wire.size()),
                                                             table(), flags, counts.data()));
        EXPECT_EQ(row.counts, counts);
    }
}

// A list under a table that names itself: every element comes back where
// it was, and the top level's cur_idx counts the top level's elements.
TEST_F(Reentrant, ARecursiveListKeepsEveryElement) {
    tlvu_template_table *chain = tlvtest::chain_table();
    // Each pair is id and more, the number of children. Children follow their parent directly: in
    // the third list nodes 2 and 3 belong to node 1, and node 4 to node 3.
    const std::vector<std::vector<ChainNode>> lists = {
        {{1, 2}, {2, 0}, {3, 0}},
        {{1, 3}, {2, 0}, {3, 0}, {4, 0}},
        {{1, 2}, {2, 0}, {3, 1}, {4, 0}},  // the last child has a child of its own
    };
    for (const auto &nodes : lists) {
        SCOPED_TRACE(nodes.size());
        std::vector<ChainNode> source = nodes;
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        ASSERT_EQ(TLV_RC_OK,
                  tlvu_table_convert_struct_to_tlv(&buf, &len, chain, source.data(), 0, &used, 0));
        for (bool reentrant : {false, true}) {
            void *back = nullptr;
            int32_t counts[3] = {};
            const int32_t rc =
                reentrant ? tlvu_table_convert_tlv_to_struct_r(&back, buf, used, chain, 0, counts)
                          : tlvu_table_convert_tlv_to_struct(&back, buf, used, chain, 0);
            ASSERT_EQ(TLV_RC_OK, rc);
            const auto *got = static_cast<const ChainNode *>(back);
            for (size_t k = 0; k < nodes.size(); ++k) {
                EXPECT_EQ(nodes[k].id, got[k].id) << "node " << k;
                EXPECT_EQ(nodes[k].more, got[k].more) << "node " << k;
            }
            const int32_t top = static_cast<int32_t>(nodes[0].more);
            // For the third list this must be 2, although node 3's own one-element list is decoded
            // through the same table entry. The classic count is read from the entries that lie
            // right behind the table header.
            EXPECT_EQ(top, reentrant ? counts[2]
                                     : reinterpret_cast<tlvu_template_entry *>(chain + 1)[2].cur_idx);
            tlvu_free(back, static_cast<uint32_t>(nodes.size() * sizeof(ChainNode)));
        }
        tlvu_free(buf, static_cast<uint32_t>(len));
    }
}

// A node's array: id, more, then its children's arrays.
Bytes node_array(uint32_t id, std::initializer_list<Bytes> children) {
    // The leading count covers the id and more TLVs plus one TLV per child, so a node with two
    // children starts with 4.
    Bytes out = concat({be32(static_cast<uint32_t>(2 + children.size())),
                        tlv(tlvtest::kChainId, be32(id)),
                        tlv(tlvtest::kChainMore, be32(static_cast<uint32_t>(children.size())))});
    for (const Bytes &child : children) {
        const Bytes element = tlv(tlvtest::kChainNext, child);
        out.insert(out.end(), element.begin(), element.end());
    }
    return out;
}

// A child that has children of its own and is not the last of its
// siblings cannot be laid out in one block: both directions refuse it.
TEST_F(Reentrant, ATreeThatCannotBeLaidOutFlatIsRefused) {
    tlvu_template_table *chain = tlvtest::chain_table();
    std::vector<ChainNode> tree = {{1, 2}, {2, 1}, {4, 0}, {3, 0}};
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    EXPECT_EQ(TLV_RC_ERROR,
              tlvu_table_convert_struct_to_tlv(&buf, &len, chain, tree.data(), 0, &used, 0));
    EXPECT_EQ(nullptr, buf);
    ASSERT_EQ(1u, log().errors.size()) << log().error_text();
    EXPECT_EQ("tlvu_table_convert_struct_to_tlv_array: entry[2] type[3]: element 0 has elements "
              "of its own and is not the last\n",
              log().errors[0]);

    const Bytes wire = node_array(1, {node_array(2, {node_array(4, {})}), node_array(3, {})});
    for (bool reentrant : {false, true}) {
        log().reset();
        void *back = nullptr;
        const auto alloc = static_cast<int32_t>(wire.size());
        EXPECT_EQ(TLV_RC_ERROR,
                  reentrant ? tlvu_table_convert_tlv_to_struct_r(&back, wire.data(), alloc, chain,
                                                                 0, nullptr)
                            : tlvu_table_convert_tlv_to_struct(&back, wire.data(), alloc, chain, 0));
        EXPECT_EQ(nullptr, back);
        EXPECT_EQ(0, log().mallocs);
        ASSERT_EQ(1u, log().errors.size()) << log().error_text();
        EXPECT_EQ(reentrant ? "tlvu_template_table_convert_tlv_to_struct: entry[2] type[3]: has "
                              "elements of its own and is not the last at offset 20\n"
                            : "tlvu_template_table_get_struct_size_from_tlv: entry[2] type[3]: "
                              "element at TLV 2 has elements of its own and is not the last\n",
                  log().errors[0]);
    }
}

// Node slots that claim children the slots cannot hold as a tree: slot j's
// elements are slots j + 1 to j + more, so slots that each claim two share
// their children, and sizing them child by child would take time
// exponential in the number of slots.  The size calculation and the
// encoder refuse them as a tree instead, in work linear in the slots: the
// count_fn calls are counted.
int count_calls = 0;
int32_t counted_more(void *node) {
    ++count_calls;
    return tlvtest::chain_more(node);
}

TEST_F(Reentrant, SlotsThatShareTheirChildrenAreRefusedInLinearWork) {
    static tlvtest::chain_table_type counting =
        tlvtest::make_chain_table(counted_more, &counting);
    tlvu_template_table *table = TLVU_TABLE_PTR(counting);
    constexpr int kSlots = 40;
    struct Case {
        const char *what;
        int claims;  // children each slot claims, within the slots
        int32_t rc;
    };
    const Case cases[] = {
        {"two children each", 2, TLV_RC_ERROR},
        {"three children each", 3, TLV_RC_ERROR},
        {"one child each: a chain", 1, TLV_RC_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ChainNode> slots(kSlots);
        for (int j = 0; j < kSlots; ++j)
            slots[j] = {static_cast<uint32_t>(j),
                        static_cast<uint32_t>(std::min(c.claims, kSlots - 1 - j))};
        // The size alone, and encoding into a library buffer and into the
        // caller's.
        for (int way = 0; way < 3; ++way) {
            log().reset();
            count_calls = 0;
            int32_t rc;
            std::vector<uint8_t> mine(16384);
            void *buf = way == 2 ? mine.data() : nullptr;
            int32_t len = way == 2 ? static_cast<int32_t>(mine.size()) : 0, used = 0;
            if (way == 0) {
                const int32_t size = tlvu_table_size(table, slots.data());
                rc = size < 0 ? TLV_RC_ERROR : TLV_RC_OK;
            } else {
                rc = tlvu_table_convert_struct_to_tlv(&buf, &len, table, slots.data(), 0, &used,
                                                      way == 2 ? TLVU_CF_CALLER_MEM : 0);
            }
            EXPECT_EQ(c.rc, rc) << "way " << way;
            if (c.rc == TLV_RC_OK) {  // a chain is sized again at every level it nests
                if (way == 1) tlvu_free(buf, static_cast<uint32_t>(len));
                continue;
            }
            EXPECT_LE(count_calls, 4 * kSlots) << "way " << way;
            if (way == 1) {
                EXPECT_EQ(nullptr, buf);
            }
            ASSERT_EQ(1u, log().errors.size()) << log().error_text();
            EXPECT_EQ(std::string(way == 0 ? "tlvu_template_table_size"
                                           : "tlvu_table_convert_struct_to_tlv_array") +
                          ": entry[2] type[3]: element 0 has elements of its own and is not "
                          "the last\n",
                      log().errors[0]);
        }
    }
}

// A bound on the structure one decode may make: a variable array of
// 65531-byte elements grows the structure by 65531 bytes for every empty
// TLV (4 bytes), 16,000 times its input.  Beyond the bound the decode is
// refused before anything is allocated, written or called, in library
// memory and in the caller's; within it, it decodes as the re-entrant form.
struct Blob {
    uint32_t id;
};

void note_init(void *, int32_t) { ++count_calls; }

TEST_F(Reentrant, TheBoundedDecodeRefusesAStructureLargerThanItsBound) {
    TLVU_TABLE_OF(blob_table, TLVU_HEADER(Blob, 0, note_init), TLVU_ENDIAN_FIELD(2, Blob, id),
                  TLVU_ENTRY(1, 65531, TLVU_I32(sizeof(Blob)), TLVU_EF_VAR_ARRAY, nullptr,
                             nullptr, nullptr, nullptr, 0, nullptr));
    ASSERT_EQ(TLV_RC_OK, tlvu_table_check(TLVU_TABLE_PTR(blob_table), nullptr));
    const auto blobs = [](int n) {
        Bytes out = concat({be32(static_cast<uint32_t>(n + 1)), tlv(2, be32(9))});
        for (int k = 0; k < n; ++k) {
            const Bytes empty = tlv(1, {});
            out.insert(out.end(), empty.begin(), empty.end());
        }
        return out;
    };
    const int32_t one = static_cast<int32_t>(sizeof(Blob)) + 65531;
    struct Case {
        const char *what;
        int blobs;
        int32_t max_size;
        int32_t rc;
    };
    const Case cases[] = {
        {"2000 empty TLVs (8 KB) for 131 MB under a bound of 1 MB", 2000, 1 << 20,
         TLV_RC_NO_MEMORY},
        {"one byte more than the bound", 1, one - 1, TLV_RC_NO_MEMORY},
        {"exactly the bound", 1, one, TLV_RC_OK},
        {"no blobs under a bound of 0 bytes", 0, 0, TLV_RC_NO_MEMORY},
        {"a negative bound", 0, -1, TLV_RC_BAD_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes wire = blobs(c.blobs);
        const auto alloc = static_cast<int32_t>(wire.size());
        for (bool caller_memory : {false, true}) {
            log().reset();
            count_calls = 0;
            std::vector<uint8_t> memory(static_cast<size_t>(std::max(c.max_size, 4)), 0xA5);
            void *p = caller_memory ? memory.data() : nullptr;
            int32_t counts[2] = {-1, -1};
            const int32_t rc = tlvu_table_convert_tlv_to_struct_bounded(
                &p, wire.data(), alloc, TLVU_TABLE_PTR(blob_table),
                caller_memory ? TLVU_CF_CALLER_MEM : 0, counts, c.max_size);
            EXPECT_EQ(c.rc, rc);
            if (c.rc == TLV_RC_OK) {
                EXPECT_EQ(1, counts[1]);
                EXPECT_EQ(9u, static_cast<const Blob *>(p)->id);
                if (!caller_memory) tlvu_free(p, static_cast<uint32_t>(one));
                continue;
            }
            EXPECT_EQ(caller_memory ? memory.data() : nullptr, p);
            EXPECT_EQ(0, log().mallocs);
            EXPECT_EQ(0, count_calls);  // init_fn not called
            EXPECT_TRUE(std::all_of(memory.begin(), memory.end(),
                                    [](uint8_t b) { return b == 0xA5; }));
            if (c.rc == TLV_RC_NO_MEMORY) {
                const int64_t size = int64_t{4} + int64_t{65531} * c.blobs;
                EXPECT_EQ(std::vector<std::string>{
                              "tlvu_template_table_convert_tlv_to_struct: array: the structure "
                              "needs " +
                              std::to_string(size) + " bytes, more than the " +
                              std::to_string(c.max_size) + " it may take at offset 0\n"},
                          log().errors);
            }
        }
    }
}

}  // namespace
}  // namespace test_reentrant
