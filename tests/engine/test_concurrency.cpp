// SPDX-License-Identifier: MIT
// Decoding on many threads: eight threads decode records of their own
// through one shared table (fixed and variable arrays, a group, nested
// structures sharing a sub-table, strings) and one recursive table, by the
// classic and the re-entrant forms, alongside single-field access and the
// iterator, and check every result.  Built with the library's own hooks
// (no recording hooks: those are not thread-safe); the ThreadSanitizer
// build runs it too.
#include <gtest/gtest.h>
#include <tlv/template.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/recursive_chain.hpp"

namespace test_concurrency {
namespace {

// Checks that decoding gives right results when many threads use the same tables at once. In the
// first test each thread builds a record and a chain from its number, encodes both into buffers of
// its own, then decodes them again and again and compares with the source. The second test runs
// table checks against decodes of one small group, and the third compares prepared-table results
// with a baseline decoded before its threads start. Workers report mismatches through an atomic
// counter, which the main thread reads only after joining them.
struct Point {
    uint16_t x;
    uint16_t y;
};

struct Record {
    uint32_t id;
    uint16_t samples[4];
    uint8_t flag;  // flag and mask travel in one TLV
    uint32_t mask;
    Point where;
    Point corners[2];
    char name[12];
    uint32_t n_items;
    uint32_t items[1];  // variable array, the last member
};

enum : uint16_t { kId = 1, kSamples, kStatus, kWhere, kCorners, kName, kCount, kItems };
// Positions in the counts array, not TLV types: they start at 0 with the entry after the header,
// and the group member takes a slot of its own. So samples has type 2 but slot 1, while corners,
// coming after the extra mask slot, has type 5 and slot 5. kEntries is the number of slots.
constexpr int kSamplesEntry = 1, kCornersEntry = 5, kItemsEntry = 8, kEntries = 9;

// Gives the length of items from the structure itself, so n_items must hold its value before this
// is called.
int32_t count_items(void *s) { return static_cast<int32_t>(static_cast<Record *>(s)->n_items); }

TLVU_TABLE_OF(point_table, TLVU_HEADER(Point, 0, nullptr), TLVU_ENDIAN_FIELD(1, Point, x),
              TLVU_ENDIAN_FIELD(2, Point, y));

// The order of the entries fixes the slot constants above; adding, removing or moving one means
// changing those too. The flag and mask entries carry the same type because they form one group.
TLVU_TABLE_OF(record_table, TLVU_HEADER(Record, 0, nullptr),
              TLVU_ENDIAN_FIELD(kId, Record, id),
              TLVU_ARRAY(kSamples, Record, samples, TLVU_EF_ENDIAN),
              TLVU_GROUP_HEAD(kStatus, Record, flag, TLVU_EF_ENDIAN),
              TLVU_GROUP_MEMBER(kStatus, Record, mask),
              TLVU_NESTED(kWhere, Record, where, TLVU_TABLE_PTR(point_table)),
              TLVU_NESTED_ARRAY(kCorners, Record, corners, TLVU_TABLE_PTR(point_table)),
              TLVU_STRING_FIELD(kName, Record, name),
              TLVU_ENDIAN_FIELD(kCount, Record, n_items),
              TLVU_VAR_ARRAY(kItems, Record, items, TLVU_EF_ENDIAN, count_items));

tlvu_template_table *table() { return TLVU_TABLE_PTR(record_table); }

// The record of thread t: its values and its number of items differ.
std::vector<uint8_t> make_record(int t) {
    // Gives 1 to 5 items. Record already contains the first, so only n - 1 more are allocated: for
    // t = 7, n is 3 and the buffer grows by 8 bytes.
    const uint32_t n = 1 + static_cast<uint32_t>(t % 5);
    std::vector<uint8_t> memory(sizeof(Record) + (n - 1) * sizeof(uint32_t), 0);
    auto *r = reinterpret_cast<Record *>(memory.data());
    r->id = 1000u + static_cast<uint32_t>(t);
    for (int k = 0; k < 4; ++k) r->samples[k] = static_cast<uint16_t>(t * 10 + k);
    r->flag = static_cast<uint8_t>(t);
    r->mask = 0x01020304u * static_cast<uint32_t>(t + 1);
    r->where = {static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1)};
    r->corners[0] = {static_cast<uint16_t>(t + 2), 0};
    r->corners[1] = {0, static_cast<uint16_t>(t + 3)};
    std::memcpy(r->name, "worker", 6);
    // The buffer starts zeroed, so the byte after this letter ends the string; t = 7 gives
    // "workerh", well inside the 12 bytes.
    r->name[6] = static_cast<char>('a' + t);
    r->n_items = n;
    for (uint32_t k = 0; k < n; ++k) r->items[k] = static_cast<uint32_t>(t) * 100u + k;
    return memory;
}

// Compares member by member because Record has padding after flag, which need not match. Using
// memcmp on the corners is fine since a Point is two uint16_t with no gap.
bool same_record(const Record &a, const Record &b) {
    if (a.id != b.id || std::memcmp(a.samples, b.samples, sizeof a.samples) != 0 ||
        a.flag != b.flag || a.mask != b.mask || a.where.x != b.where.x ||
        a.where.y != b.where.y || std::memcmp(a.corners, b.corners, sizeof a.corners) != 0 ||
        std::strcmp(a.name, b.name) != 0 || a.n_items != b.n_items)
        return false;
    // Reached only when both counts are equal, so a's count bounds the reads from b as well.
    for (uint32_t k = 0; k < a.n_items; ++k)
        if (a.items[k] != b.items[k]) return false;
    return true;
}

// The chain of thread t: a root and 1 to 3 leaves.
std::vector<tlvtest::ChainNode> make_list(int t) {
    // The root's second value is its number of leaves, and each leaf has 0 there. For t = 5 the
    // list is {5, 3}, {50, 0}, {51, 0}, {52, 0}, the order in which work() expects the decoded
    // nodes.
    const uint32_t leaves = 1 + static_cast<uint32_t>(t % 3);
    std::vector<tlvtest::ChainNode> nodes = {{static_cast<uint32_t>(t), leaves}};
    for (uint32_t k = 0; k < leaves; ++k) nodes.push_back({static_cast<uint32_t>(t) * 10 + k, 0});
    return nodes;
}

// Holds an encoding whose buffer must be released with tlvu_free. The release takes len, while
// decoding takes used, the number of encoded bytes; used is -1 when encoding failed.
struct Encoded {
    void *buf = nullptr;
    int32_t len = 0;
    int32_t used = 0;
};

Encoded encode(tlvu_template_table *t, void *structure) {
    Encoded e;
    if (tlvu_table_convert_struct_to_tlv(&e.buf, &e.len, t, structure, 0, &e.used, 0) != TLV_RC_OK)
        e.used = -1;
    return e;
}

// One thread's work: every decode path, `rounds` times; each wrong result
// adds one to `failures`.
void work(int t, int rounds, std::atomic<int> &failures) {
    // Relaxed order is enough: only the total matters, and the join comes before the final read.
    auto fail = [&] { failures.fetch_add(1, std::memory_order_relaxed); };
    std::vector<uint8_t> source = make_record(t);
    const Record &expected = *reinterpret_cast<const Record *>(source.data());
    std::vector<tlvtest::ChainNode> list = make_list(t);
    const Encoded record = encode(table(), source.data());
    const Encoded chain = encode(tlvtest::chain_table(), list.data());
    if (record.used < 0 || chain.used < 0) return fail();
    int32_t size = 0;  // the decoded record's: one more item slot than the source's
    // Asked once before the loop, because the encoded record does not change. The result sizes the
    // reusable buffer and is also the size given back to tlvu_free for the library's own
    // allocation.
    if (tlvu_table_get_struct_size_from_tlv(&size, record.buf, static_cast<uint32_t>(record.used),
                                            table()) != TLV_RC_OK)
        return fail();

    std::vector<uint8_t> memory(static_cast<size_t>(size));
    for (int round = 0; round < rounds; ++round) {
        // Starting from null leaves the allocation to the library. The return code is tested
        // first, so a failed decode is never dereferenced by the comparison.
        void *classic = nullptr;
        if (tlvu_table_convert_tlv_to_struct(&classic, record.buf, record.used, table(), 0) !=
                TLV_RC_OK ||
            !same_record(expected, *static_cast<Record *>(classic)))
            fail();
        tlvu_free(classic, static_cast<uint32_t>(size));

        // The call takes the address of a pointer, so a local one is aimed at this thread's
        // buffer, which is reused from round to round without being cleared.
        void *mine = memory.data();
        // Left uninitialised; the slots are read only after the decode has returned TLV_RC_OK. For
        // t = 7 the expected counts are 3 items, 4 samples and 2 corners.
        int32_t counts[kEntries];
        if (tlvu_table_convert_tlv_to_struct_r(&mine, record.buf, record.used, table(),
                                               TLVU_CF_CALLER_MEM | TLVU_CF_STRICT,
                                               counts) != TLV_RC_OK ||
            !same_record(expected, *static_cast<Record *>(mine)) ||
            counts[kItemsEntry] != static_cast<int32_t>(expected.n_items) ||
            counts[kSamplesEntry] != 4 || counts[kCornersEntry] != 2)
            fail();

        uint32_t id = 0;
        Point where{};
        // The classic form reads a plain integer and the re-entrant form a whole nested Point, so
        // both single-field calls run beside the full decodes of other threads.
        if (tlvu_get_field(&id, record.buf, record.used, kId, 0, table()) != TLV_RC_OK ||
            id != expected.id ||
            tlvu_get_field_r(&where, record.buf, record.used, kWhere, TLVU_CF_STRICT, table()) !=
                TLV_RC_OK ||
            where.x != expected.where.x || where.y != expected.where.y)
            fail();

        tlvu_field_itr itr;
        Point corner{};
        int got = 0;
        if (tlvu_field_itr_init(&itr, record.buf, record.used, table(), 0, kCorners) != TLV_RC_OK)
            fail();
        // Any result other than TLV_RC_OK ends the loop, so an early stop looks like the normal
        // end here; the total checked afterwards tells them apart.
        while (tlvu_field_itr_get_next(&corner, &itr) == TLV_RC_OK) {
            // The bound keeps a surplus element from indexing past the two expected corners, while
            // got still counts it and makes the total wrong.
            if (got < 2 && std::memcmp(&corner, &expected.corners[got], sizeof corner) != 0) fail();
            ++got;
        }
        if (got != 2) fail();

        for (bool reentrant : {false, true}) {
            void *nodes = nullptr;
            const int32_t rc =
                reentrant ? tlvu_table_convert_tlv_to_struct_r(&nodes, chain.buf, chain.used,
                                                               tlvtest::chain_table(), 0, nullptr)
                          : tlvu_table_convert_tlv_to_struct(&nodes, chain.buf, chain.used,
                                                             tlvtest::chain_table(), 0);
            const auto *back = static_cast<const tlvtest::ChainNode *>(nodes);
            if (rc != TLV_RC_OK) fail();
            // The return code is part of the loop condition, so the nodes are not read after a
            // failed decode. They are compared as one contiguous array, root first.
            for (size_t k = 0; rc == TLV_RC_OK && k < list.size(); ++k)
                if (back[k].id != list[k].id || back[k].more != list[k].more) fail();
            tlvu_free(nodes, static_cast<uint32_t>(list.size() * sizeof(tlvtest::ChainNode)));
        }
    }
    tlvu_free(record.buf, static_cast<uint32_t>(record.len));
    tlvu_free(chain.buf, static_cast<uint32_t>(chain.len));
}

TEST(Concurrency, EightThreadsDecodeThroughSharedTables) {
    int32_t bad = -1;
    // Both tables are checked before a thread exists, so a failed assertion can leave the test
    // without a running thread behind it.
    ASSERT_EQ(TLV_RC_OK, tlvu_table_check(table(), &bad));
    ASSERT_EQ(TLV_RC_OK, tlvu_table_check(tlvtest::chain_table(), &bad));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Thread numbers 0 to 7 cover all five item counts and all three chain lengths. The counter
    // needs std::ref because std::thread copies its arguments.
    for (int t = 0; t < 8; ++t) threads.emplace_back(work, t, 2000, std::ref(failures));
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(0, failures.load());
}

// Checking a table while classic decodes fill its group_len caches: the
// check reads each cache the way the decodes write it, so ThreadSanitizer
// sees no race.  The table is fresh (every group_len -1) for each round.
struct Status {
    uint8_t flag;
    uint32_t mask;
};

TEST(Concurrency, CheckingATableWhileDecodesCacheItsGroupLength) {
    // The last five bytes are the group's value: 7 for flag, then 0, 0, 0, 9 for mask, most
    // significant byte first. They are packed, unlike Status, which has padding between the two
    // members.
    const std::vector<uint8_t> wire = {0, 0, 0, 1, 0, 1, 0, 5, 7, 0, 0, 0, 9};
    for (int round = 0; round < 4; ++round) {
        TLVU_TABLE_OF(status_table, TLVU_HEADER(Status, 0, nullptr),
                      TLVU_GROUP_HEAD(1, Status, flag, TLVU_EF_ENDIAN),
                      TLVU_GROUP_MEMBER(1, Status, mask));
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 32; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) {
                    // Even threads only check and odd ones only decode, 16 of each, so the two
                    // kinds of access overlap on one table.
                    if (t % 2 == 0) {
                        int32_t bad = 0;
                        if (tlvu_table_check(TLVU_TABLE_PTR(status_table), &bad) != TLV_RC_OK)
                            ++failures;
                        continue;
                    }
                    // A zeroed structure for each pass means that 7 and 9 can only come from this
                    // decode, not from an earlier one.
                    Status s{};
                    void *p = &s;
                    if (tlvu_table_convert_tlv_to_struct(&p, wire.data(),
                                                         static_cast<int32_t>(wire.size()),
                                                         TLVU_TABLE_PTR(status_table),
                                                         TLVU_CF_CALLER_MEM) != TLV_RC_OK ||
                        s.flag != 7 || s.mask != 9)
                        ++failures;
                }
            });
        // The workers use this round's counter by reference, so they must all finish before the
        // round ends.
        for (std::thread &th : threads) th.join();
        EXPECT_EQ(0, failures.load());
    }
}

}  // namespace

namespace {

// One prepared table of the record and one of the recursive chain, shared
// by sixteen threads: each decodes, reads fields and iterates the nested
// corners through the prepared calls and compares with what the bare
// re-entrant calls gave before the threads started.
TEST(Concurrency, SixteenThreadsShareOnePreparedTable) {
    tlvu_prepared_table *records = nullptr, *chains = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_prepare(table(), &records));
    ASSERT_EQ(TLV_RC_OK, tlvu_table_prepare(tlvtest::chain_table(), &chains));
    // Record 3 has four items, 300 to 303, where = {3, 4} and corners {5, 0} and {0, 6}. All
    // sixteen threads decode this same encoding.
    const std::vector<uint8_t> memory = make_record(3);
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(
                             &buf, &len, table(), const_cast<uint8_t *>(memory.data()), 0, &used, 0));
    const tlvtest::Bytes chain = tlvtest::chain_array16(6);
    const auto chain_alloc = static_cast<int32_t>(chain.size());
    // What the bare calls give.
    std::vector<uint8_t> expected(memory.size() + 64, 0), expected_chain(64 * 8, 0);
    // The buffer has 64 bytes more than the source record, leaving room for a decoded form that is
    // larger. Bytes the decode does not touch stay zero.
    void *p = expected.data();
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct_r(&p, buf, used, table(),
                                                            TLVU_CF_CALLER_MEM, nullptr));
    p = expected_chain.data();
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct_r(&p, chain.data(), chain_alloc,
                                                            tlvtest::chain_table(),
                                                            TLVU_CF_CALLER_MEM, nullptr));
    // A view into expected, valid as long as that vector is not resized; the threads only read it.
    const Record &want = *reinterpret_cast<const Record *>(expected.data());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            // Same size and same zero fill as the baseline buffers, so the vector comparisons
            // below cover padding and spare bytes too, not just the members.
            std::vector<uint8_t> got(expected.size(), 0), got_chain(expected_chain.size(), 0);
            for (int round = 0; round < 300; ++round) {
                void *q = got.data();
                // Strict mode is added here though the baseline decode ran without it; the
                // resulting bytes must still be identical.
                if (tlvu_prepared_convert_tlv_to_struct_r(&q, buf, used, records,
                                                          TLVU_CF_CALLER_MEM | TLVU_CF_STRICT,
                                                          nullptr, -1) != TLV_RC_OK ||
                    got != expected)
                    ++failures;
                q = got_chain.data();
                if (tlvu_prepared_convert_tlv_to_struct_r(&q, chain.data(), chain_alloc, chains,
                                                          TLVU_CF_CALLER_MEM, nullptr, -1) !=
                        TLV_RC_OK ||
                    got_chain != expected_chain)
                    ++failures;
                Point where{};
                if (tlvu_prepared_get_field_r(&where, buf, used, kWhere, 0, records) !=
                        TLV_RC_OK ||
                    where.y != want.where.y)
                    ++failures;
                // The iterator holds the progress of one walk, so each thread has its own; only
                // the prepared table passed along with it is shared.
                tlvu_field_itr itr;
                Point corner{};
                int n = 0;
                if (tlvu_prepared_field_itr_init(&itr, buf, used, records, 0, kCorners) !=
                    TLV_RC_OK)
                    ++failures;
                while (tlvu_prepared_field_itr_get_next(&corner, &itr, records) == TLV_RC_OK)
                    if (std::memcmp(&corner, &want.corners[n++], sizeof corner) != 0) ++failures;
                if (n != 2) ++failures;
            }
        });
    // The join must come before the releases below, since the workers read buf and both prepared
    // tables until they end.
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(0, failures.load());
    tlvu_free(buf, static_cast<uint32_t>(len));
    tlvu_prepared_table_free(records);
    tlvu_prepared_table_free(chains);
}

}  // namespace
}  // namespace test_concurrency
