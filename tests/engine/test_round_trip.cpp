// SPDX-License-Identifier: MIT
// Round trips of a realistic message through the template-table engine:
// every kind of entry in one table (network-order scalars of 2, 4 and 8
// bytes, a byte blob, a fixed array, a group, a nested structure whose
// table uses host order, a user-defined string and a variable array at the
// end), encoded into library and caller buffers and decoded into library
// and caller structures.
#include <tlv/array16.h>
#include <tlv/template.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "support/byte_order.hpp"
#include "support/hook_recorder.hpp"

namespace test_round_trip {
namespace {

using tlvtest::EngineTest;
using tlvtest::host;
using Bytes = std::vector<uint8_t>;

struct Position {
    int32_t latitude;   // network order on the wire
    int32_t longitude;  // network order on the wire
    uint16_t zone;      // copied as it lies in memory
};

struct Report {
    uint16_t version;
    uint32_t sequence;
    uint64_t timestamp;
    uint8_t token[6];
    uint32_t samples[8];
    uint16_t status;  // group head: status, mask, priority and deadline in one TLV
    uint32_t mask;
    uint8_t priority;
    uint64_t deadline;
    Position where;
    char label[16];      // user-defined: travels as a NUL-terminated string
    int32_t n_readings;  // not sent: the decoder counts the readings in cur_idx
    uint16_t readings[1];  // variable array, n_readings elements
};

enum : uint16_t {
    kVersion = 1, kSequence, kTimestamp, kToken, kSamples, kStatus, kWhere, kLabel, kReadings
};
constexpr int kSamplesEntry = 4;
constexpr int kReadingsEntry = 11;
constexpr int kNumReadings = 5;

// ---- user-defined label ------------------------------------------------------

int32_t label_length(void *source) {
    const Report *r = static_cast<const Report *>(source);
    return static_cast<int32_t>(strnlen(r->label, sizeof r->label - 1) + 1);
}

// The label's bytes and its NUL, in a block the library releases.
int32_t label_to_tlv(void *source, int32_t, void **value, int32_t *length, uint8_t *free_value) {
    const Report *r = static_cast<const Report *>(source);
    const int32_t n = label_length(source);
    char *block = static_cast<char *>(tlvu_malloc(static_cast<uint32_t>(n)));
    if (block == nullptr) return TLV_RC_NO_MEMORY;
    std::memcpy(block, r->label, static_cast<size_t>(n - 1));
    block[n - 1] = '\0';
    *value = block;
    *length = n;
    *free_value = 1;
    return TLV_RC_OK;
}

int32_t label_from_tlv(void *target, const void *value, int32_t length, int32_t) {
    Report *r = static_cast<Report *>(target);
    const size_t n = length < static_cast<int32_t>(sizeof r->label)
                         ? static_cast<size_t>(length)
                         : sizeof r->label - 1;
    std::memcpy(r->label, value, n);
    r->label[n] = '\0';  // n is at most sizeof label - 1
    return TLV_RC_OK;
}

int32_t count_readings(void *structure) { return static_cast<Report *>(structure)->n_readings; }

int32_t init_size_seen = 0;
void remember_init_size(void *, int32_t size) { init_size_seen = size; }

TLVU_TABLE(position_table, 3) = {
    TLVU_HEADER(Position, TLVU_TF_HOST_ORDER, nullptr),
    {TLVU_ENDIAN_FIELD(1, Position, latitude), TLVU_ENDIAN_FIELD(2, Position, longitude),
     TLVU_FIELD(3, Position, zone, 0), TLVU_END}};

TLVU_TABLE(report_table, 12) = {
    TLVU_HEADER(Report, 0, remember_init_size),
    {TLVU_ENDIAN_FIELD(kVersion, Report, version),
     TLVU_ENDIAN_FIELD(kSequence, Report, sequence),
     TLVU_ENDIAN_FIELD(kTimestamp, Report, timestamp),
     TLVU_FIELD(kToken, Report, token, 0),
     TLVU_ARRAY(kSamples, Report, samples, TLVU_EF_ENDIAN),
     TLVU_GROUP_HEAD(kStatus, Report, status, TLVU_EF_ENDIAN),
     TLVU_GROUP_MEMBER(kStatus, Report, mask),
     TLVU_GROUP_MEMBER(kStatus, Report, priority),
     TLVU_GROUP_MEMBER(kStatus, Report, deadline),
     TLVU_NESTED(kWhere, Report, where, TLVU_TABLE_PTR(position_table)),
     TLVU_USERDEF(kLabel, 0, label_to_tlv, label_from_tlv, label_length),
     TLVU_VAR_ARRAY(kReadings, Report, readings, TLVU_EF_ENDIAN, count_readings),
     TLVU_END}};

tlvu_template_table *table() { return TLVU_TABLE_PTR(report_table); }

// ---- helpers ---------------------------------------------------------------------

// Storage for a Report and its readings, aligned for the structure; the
// readings beyond the first lie past the declared member and are reached
// through their byte offset.
class ReportStorage {
public:
    explicit ReportStorage(size_t bytes, uint8_t fill = 0)
        : words_((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t)) {
        std::memset(words_.data(), fill, words_.size() * sizeof(uint64_t));
    }
    Report *get() { return reinterpret_cast<Report *>(words_.data()); }

private:
    std::vector<uint64_t> words_;
};

size_t decoded_size(int readings) { return sizeof(Report) + sizeof(uint16_t) * readings; }

uint16_t reading(const Report *r, int k) {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(r) + offsetof(Report, readings) + 2 * k, 2);
    return v;
}

void set_reading(Report *r, int k, uint16_t v) {
    std::memcpy(reinterpret_cast<uint8_t *>(r) + offsetof(Report, readings) + 2 * k, &v, 2);
}

const uint16_t kReadingValues[kNumReadings] = {100, 200, 300, 0xFFFF, 0};

void fill(Report *r) {
    r->version = 0x0102;
    r->sequence = 0x0A0B0C0D;
    r->timestamp = 0x0102030405060708ULL;
    const uint8_t token[6] = {0xDE, 0xAD, 0x00, 0xBE, 0xEF, 0x01};
    std::memcpy(r->token, token, sizeof token);
    for (uint32_t i = 0; i < 8; ++i) r->samples[i] = 0xA0000000u | (i << 16) | (i + 1);
    r->status = 0x1234;
    r->mask = 0xDEADBEEF;
    r->priority = 7;
    r->deadline = 0x1122334455667788ULL;
    r->where = Position{-3386880, 15120900, 0x0A0B};
    std::strcpy(r->label, "north gate");
    r->n_readings = kNumReadings;
    for (int k = 0; k < kNumReadings; ++k) set_reading(r, k, kReadingValues[k]);
}

Bytes be(uint64_t v, int width) {
    Bytes out;
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Tlv {
    uint16_t type;
    Bytes value;
    bool operator==(const Tlv &o) const { return type == o.type && value == o.value; }
};

std::vector<Tlv> elements(const void *array, uint8_t net_order) {
    std::vector<Tlv> out;
    const void *cursor = nullptr;
    const int32_t n = tlv_array_get_num_tlvs(array, net_order);
    for (int32_t i = 0; i < n; ++i) {
        uint16_t type = 0, length = 0;
        const void *value = nullptr;
        if (tlv_array_get_next_tlv(array, &type, &length, &value, net_order, &cursor) != 0)
            break;
        const uint8_t *v = static_cast<const uint8_t *>(value);
        out.push_back(Tlv{type, Bytes(v, v + length)});
    }
    return out;
}

void expect_same_position(const Position &want, const Position &got) {
    EXPECT_EQ(want.latitude, got.latitude);
    EXPECT_EQ(want.longitude, got.longitude);
    EXPECT_EQ(want.zone, got.zone);
}

// Every field the message carries, compared one by one (the structure has
// padding, so no memcmp of the whole).
void expect_same_report(const Report *want, const Report *got) {
    EXPECT_EQ(want->version, got->version);
    EXPECT_EQ(want->sequence, got->sequence);
    EXPECT_EQ(want->timestamp, got->timestamp);
    EXPECT_EQ(0, std::memcmp(want->token, got->token, sizeof want->token));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(want->samples[i], got->samples[i]) << "sample " << i;
    EXPECT_EQ(want->status, got->status);
    EXPECT_EQ(want->mask, got->mask);
    EXPECT_EQ(want->priority, got->priority);
    EXPECT_EQ(want->deadline, got->deadline);
    expect_same_position(want->where, got->where);
    EXPECT_STREQ(want->label, got->label);
    for (int k = 0; k < kNumReadings; ++k) EXPECT_EQ(reading(want, k), reading(got, k)) << k;
}

class RoundTrip : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        fill(message_);
    }

    // The encoding into a library buffer, copied out and released.
    Bytes encoded() {
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        EXPECT_EQ(TLV_RC_OK,
                  tlvu_table_convert_struct_to_tlv(&buf, &len, table(), message_, 0, &used, 0));
        const uint8_t *b = static_cast<const uint8_t *>(buf);
        Bytes out = buf != nullptr ? Bytes(b, b + used) : Bytes{};
        tlvu_free(buf, static_cast<uint32_t>(len));
        return out;
    }

    ReportStorage storage_{decoded_size(kNumReadings)};
    Report *message_ = storage_.get();
};

// The bytes on the wire: table order, network order in the outer array,
// host order for the nested array's count, types and lengths, and network
// order for every ENDIAN scalar at both levels.
TEST_F(RoundTrip, LibraryBufferHoldsEveryEntryInTableOrder) {
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(TLV_RC_OK,
              tlvu_table_convert_struct_to_tlv(&buf, &len, table(), message_, 0, &used, 0));
    const int32_t size = tlvu_table_size(table(), message_);
    EXPECT_EQ(size, used);
    EXPECT_EQ(size, len);
    EXPECT_EQ(size, tlv_array_size_get(buf, 1));

    const Report &m = *message_;
    std::vector<Tlv> want = {
        {kVersion, {0x01, 0x02}},
        {kSequence, {0x0A, 0x0B, 0x0C, 0x0D}},
        {kTimestamp, {1, 2, 3, 4, 5, 6, 7, 8}},
        {kToken, Bytes(m.token, m.token + 6)},
    };
    for (uint32_t s : m.samples) want.push_back({kSamples, be(s, 4)});
    want.push_back({kStatus, cat({be(m.status, 2), be(m.mask, 4), {m.priority}, be(m.deadline, 8)})});
    const Bytes where = cat({host<uint32_t>(3),
                             host<uint16_t>(1), host<uint16_t>(4),
                             be(static_cast<uint32_t>(m.where.latitude), 4),
                             host<uint16_t>(2), host<uint16_t>(4),
                             be(static_cast<uint32_t>(m.where.longitude), 4),
                             host<uint16_t>(3), host<uint16_t>(2), host(m.where.zone)});
    want.push_back({kWhere, where});
    want.push_back({kLabel, {'n', 'o', 'r', 't', 'h', ' ', 'g', 'a', 't', 'e', 0}});
    for (uint16_t r : kReadingValues) want.push_back({kReadings, be(r, 2)});

    const std::vector<Tlv> got = elements(buf, 1);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(want[i] == got[i]) << "TLV " << i << " of type " << got[i].type;
    tlvu_free(buf, static_cast<uint32_t>(len));
}

// Decoding into a structure the library allocates, without a limit and
// with the exact length as the limit.
TEST_F(RoundTrip, DecodesIntoLibraryStructure) {
    const Bytes wire = encoded();
    const int32_t used = static_cast<int32_t>(wire.size());
    const int32_t want_size = static_cast<int32_t>(decoded_size(kNumReadings));
    for (int32_t alloc : {0, used}) {
        SCOPED_TRACE(alloc);
        int32_t size = 0;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(&size, wire.data(),
                                                                 static_cast<uint32_t>(alloc),
                                                                 table()));
        EXPECT_EQ(want_size, size);

        init_size_seen = 0;
        Report *back = nullptr;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(reinterpret_cast<void **>(&back),
                                                              wire.data(), alloc, table(), 0));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(want_size, init_size_seen);
        expect_same_report(message_, back);
        EXPECT_EQ(0, back->n_readings);  // zero-filled, not on the wire
        EXPECT_EQ(8, report_table.entries[kSamplesEntry].cur_idx);
        EXPECT_EQ(kNumReadings, report_table.entries[kReadingsEntry].cur_idx);
        tlvu_free(back, static_cast<uint32_t>(size));
    }
    EXPECT_EQ(0, log().failed_asserts);
    EXPECT_TRUE(log().errors.empty()) << log().error_text();
}

// Caller buffers, with and without a prefix, hold the same array as the
// library's buffer behind an untouched prefix; the array decodes in place
// into a caller's structure whose untransmitted fields keep their bytes.
TEST_F(RoundTrip, CallerBufferAndCallerStructure) {
    const Bytes reference = encoded();
    const int32_t size = tlvu_table_size(table(), message_);
    for (int32_t prefix : {0, 12}) {
        SCOPED_TRACE(prefix);
        Bytes out(static_cast<size_t>(prefix + size), 0xEE);
        void *buf = out.data();
        int32_t len = prefix + size, used = 0;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, table(), message_,
                                                              prefix, &used, TLVU_CF_CALLER_MEM));
        EXPECT_EQ(out.data(), buf);
        EXPECT_EQ(prefix + size, len);
        EXPECT_EQ(size, used);
        EXPECT_EQ(Bytes(static_cast<size_t>(prefix), 0xEE), Bytes(out.begin(), out.begin() + prefix));
        EXPECT_EQ(reference, Bytes(out.begin() + prefix, out.end()));

        ReportStorage mine(decoded_size(kNumReadings), 0xA5);
        void *target = mine.get();
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(&target, out.data() + prefix, used,
                                                              table(), TLVU_CF_CALLER_MEM));
        EXPECT_EQ(mine.get(), target);
        expect_same_report(message_, mine.get());
        EXPECT_EQ(static_cast<int32_t>(0xA5A5A5A5), mine.get()->n_readings);
    }
    // A library buffer behind a prefix: zero prefix bytes, then the same array.
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(TLV_RC_OK,
              tlvu_table_convert_struct_to_tlv(&buf, &len, table(), message_, 12, &used, 0));
    EXPECT_EQ(12 + size, len);
    const uint8_t *b = static_cast<const uint8_t *>(buf);
    EXPECT_EQ(Bytes(12, 0), Bytes(b, b + 12));
    EXPECT_EQ(reference, Bytes(b + 12, b + len));
    tlvu_free(buf, static_cast<uint32_t>(len));
    EXPECT_EQ(0, log().failed_asserts);
}

// Single fields and the two array fields read straight out of the array.
TEST_F(RoundTrip, FieldAccessAndIterators) {
    const Bytes wire = encoded();
    const int32_t used = static_cast<int32_t>(wire.size());

    uint64_t timestamp = 0;
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&timestamp, wire.data(), used, kTimestamp, 0, table()));
    EXPECT_EQ(message_->timestamp, timestamp);

    Report out{};
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&out.status, wire.data(), used, kStatus, 0, table()));
    EXPECT_EQ(message_->status, out.status);
    EXPECT_EQ(message_->mask, out.mask);
    EXPECT_EQ(message_->priority, out.priority);
    EXPECT_EQ(message_->deadline, out.deadline);
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&out.where, wire.data(), used, kWhere, 0, table()));
    expect_same_position(message_->where, out.where);
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&out, wire.data(), used, kLabel, 0, table()));
    EXPECT_STREQ(message_->label, out.label);

    // The samples end where the group's TLV begins; the readings at the
    // array's end, with and without a limit.
    for (int32_t alloc : {0, used}) {
        SCOPED_TRACE(alloc);
        tlvu_field_itr itr;
        ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, wire.data(), alloc, table(), 0, kSamples));
        EXPECT_EQ(-1, itr.elem_num);
        uint32_t sample = 0;
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&sample, &itr)) << i;
            EXPECT_EQ(message_->samples[i], sample);
            EXPECT_EQ(i, itr.elem_num);
        }
        EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_field_itr_get_next(&sample, &itr));

        ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, wire.data(), alloc, table(), 0, kReadings));
        uint16_t value = 0;
        for (int k = 0; k < kNumReadings; ++k) {
            ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&value, &itr)) << k;
            EXPECT_EQ(kReadingValues[k], value);
        }
        EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_field_itr_get_next(&value, &itr));
    }
    EXPECT_TRUE(log().errors.empty()) << log().error_text();
    EXPECT_EQ(0, log().failed_asserts);
}

}  // namespace
}  // namespace test_round_trip
