// SPDX-License-Identifier: MIT
// One tlv::table object shared by eight threads: each decodes a record of
// its own, into its memory and into the library's, reads single fields and
// walks an array field, and checks every value and every count.  Built
// into the concurrency test program (the library's own hooks; the
// ThreadSanitizer build runs it too).
#include <gtest/gtest.h>
#include <tlv/tlv.hpp>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace test_cxx_concurrency {
namespace {

struct Point {
    uint16_t x;
    uint16_t y;
};

// The structure declares one item, so a record with n items needs sizeof(Sample) plus n - 1
// further uint32_t. items must stay last for that growth to land on it.
struct Sample {
    uint32_t id;
    uint16_t readings[4];
    uint8_t flag;  // flag and mask travel in one TLV
    uint32_t mask;
    Point where;
    char name[8];
    uint32_t n_items;
    uint32_t items[1];  // variable array, the last member
};

enum : uint16_t { kId = 1, kReadings, kStatus, kWhere, kName, kCount, kItems };

// The table calls this to learn how many items a structure holds, so n_items must be set before
// the record is encoded.
int32_t count_items(void *s) { return static_cast<int32_t>(static_cast<Sample *>(s)->n_items); }

TLVU_TABLE_OF(point_table, TLVU_HEADER(Point, 0, nullptr), TLVU_ENDIAN_FIELD(1, Point, x),
              TLVU_ENDIAN_FIELD(2, Point, y));

// flag and mask share type kStatus, so eight structure fields travel under seven TLV types.
TLVU_TABLE_OF(sample_table, TLVU_HEADER(Sample, 0, nullptr), TLVU_ENDIAN_FIELD(kId, Sample, id),
              TLVU_ARRAY(kReadings, Sample, readings, TLVU_EF_ENDIAN),
              TLVU_GROUP_HEAD(kStatus, Sample, flag, TLVU_EF_ENDIAN),
              TLVU_GROUP_MEMBER(kStatus, Sample, mask),
              TLVU_NESTED(kWhere, Sample, where, TLVU_TABLE_PTR(point_table)),
              TLVU_STRING_FIELD(kName, Sample, name), TLVU_ENDIAN_FIELD(kCount, Sample, n_items),
              TLVU_VAR_ARRAY(kItems, Sample, items, TLVU_EF_ENDIAN, count_items));

constexpr int kThreads = 8;
constexpr int kRounds = 2000;

// Thread t's record: its values and its number of items differ.
std::vector<uint32_t> make_sample(int t) {
    // Threads 0 to 7 get 1, 2, 3, 4, 1, 2, 3, 4 items.
    const uint32_t n = 1 + static_cast<uint32_t>(t % 4);
    // A vector of uint32_t gives Sample its 4-byte alignment. Dividing by 4 rounds down, so the
    // added word keeps the whole record covered. With a 40-byte Sample and n = 4 this is 52 / 4 +
    // 1 = 14 words.
    std::vector<uint32_t> memory((sizeof(Sample) + (n - 1) * sizeof(uint32_t)) / 4 + 1, 0);
    auto *s = reinterpret_cast<Sample *>(memory.data());
    s->id = 500u + static_cast<uint32_t>(t);
    for (int k = 0; k < 4; ++k) s->readings[k] = static_cast<uint16_t>(t * 10 + k);
    s->flag = static_cast<uint8_t>(t);
    // The four bytes differ in every thread's mask, so a byte-order mistake shows: t = 7 gives
    // 0x08101820.
    s->mask = 0x01020304u * static_cast<uint32_t>(t + 1);
    s->where = {static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1)};
    // No terminator is copied; the zero-filled memory behind the digit ends the string, as in
    // "cpu7".
    std::memcpy(s->name, "cpu", 3);
    s->name[3] = static_cast<char>('0' + t);
    s->n_items = n;
    for (uint32_t k = 0; k < n; ++k) s->items[k] = static_cast<uint32_t>(t) * 100u + k;  // NOLINT
    return memory;
}

// Fields are compared one by one because the padding after flag need not match.
bool same_sample(const Sample &a, const Sample &b) {
    if (a.id != b.id || std::memcmp(a.readings, b.readings, sizeof a.readings) != 0 ||
        a.flag != b.flag || a.mask != b.mask || a.where.x != b.where.x || a.where.y != b.where.y ||
        std::strcmp(a.name, b.name) != 0 || a.n_items != b.n_items)
        return false;
    // The item counts were found equal above, so this length fits both records.
    return std::memcmp(a.items, b.items, a.n_items * sizeof(uint32_t)) == 0;
}

bool counts_match(const tlv::field_counts &c, const Sample &s) {
    return c.count_of(kReadings) == 4 && c.present(kStatus) && c.present(kWhere) &&
           c.present(kName) && c.count_of(kItems) == static_cast<int32_t>(s.n_items);
}

// One thread's work: every way of reading its record, kRounds times, under
// a tlv::table<Sample> or a tlv::prepared_table<Sample>.
template <class Table>
int mismatches(const Table &samples, const Sample &expected, const tlv::buffer &wire) {
    int wrong = 0;
    std::vector<uint32_t> memory(64, 0);
    for (int round = 0; round < kRounds; ++round) {
        auto into = samples.decode_into(wire.data(), wire.size(), memory.data(), memory.size() * 4);
        const auto &back = *reinterpret_cast<const Sample *>(memory.data());
        if (!into || !same_sample(expected, back) || !counts_match(*into, expected)) ++wrong;

        auto owned = samples.decode(wire.as_bytes());
        if (!owned || !same_sample(expected, **owned) || !counts_match(owned->counts(), expected))
            ++wrong;

        auto id = samples.template get_field<uint32_t>(wire.data(), wire.size(), kId);
        auto where = samples.template get_field<Point>(wire.data(), wire.size(), kWhere);
        if (!id || *id != expected.id || !where || where->y != expected.where.y) ++wrong;

        auto items = samples.template elements<uint32_t>(wire.data(), wire.size(), kItems);
        uint32_t k = 0;
        if (items)
            for (uint32_t item : *items)
                if (item != expected.items[k++]) ++wrong;  // NOLINT: variable part
        if (!items || k != expected.n_items) ++wrong;
    }
    return wrong;
}

// Every thread reads through `readers` (the table or its prepared form).
template <class Table>
void share_between_threads(const tlv::table<Sample> &samples, const Table &readers) {
    std::vector<std::vector<uint32_t>> records;
    std::vector<tlv::buffer> wires;
    for (int t = 0; t < kThreads; ++t) {
        records.push_back(make_sample(t));
        auto wire = samples.encode(*reinterpret_cast<const Sample *>(records.back().data()));
        ASSERT_TRUE(wire.ok());
        wires.push_back(std::move(*wire));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const auto &expected = *reinterpret_cast<const Sample *>(records[static_cast<size_t>(t)].data());
            wrong += mismatches(readers, expected, wires[static_cast<size_t>(t)]);
        });
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(0, wrong.load());
}

TEST(Concurrency, OneCxxTableSharedByEightThreads) {
    auto checked = tlv::table<Sample>::check(TLVU_TABLE_PTR(sample_table));
    ASSERT_TRUE(checked.ok());
    share_between_threads(*checked, *checked);
}

// One prepared table, its indexes only read, shared by every thread.
TEST(Concurrency, OnePreparedCxxTableSharedByEightThreads) {
    auto checked = tlv::table<Sample>::check(TLVU_TABLE_PTR(sample_table));
    ASSERT_TRUE(checked.ok());
    auto prepared = checked->prepare();
    ASSERT_TRUE(prepared.ok());
    share_between_threads(*checked, *prepared);
}

}  // namespace
}  // namespace test_cxx_concurrency
