// SPDX-License-Identifier: MIT
// The engine's traffic with the host's support hooks: every allocation,
// release, message, trace and assertion reaches the test's own definitions,
// and every allocation of an encoding or decoding is made to fail in turn
// to show what each failure returns, prints and leaves behind.
#include <tlv/template.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/hook_recorder.hpp"

namespace test_fault_injection {
namespace {

using tlvtest::EngineTest;

// A message with a nested structure that has a group of its own, a group
// in the outer structure and a user-defined name: each of them takes one
// allocation while encoding.
struct Sensor {
    uint16_t kind;  // group head: kind and range in one TLV
    uint32_t range;
};

struct Beacon {
    uint32_t id;
    Sensor sensor;
    uint8_t code;  // group head: code and level in one TLV
    uint16_t level;
    char name[12];  // user-defined: a NUL-terminated string
};

int32_t name_length(void *source) {
    const Beacon *b = static_cast<const Beacon *>(source);
    return static_cast<int32_t>(strnlen(b->name, sizeof b->name - 1) + 1);
}

// Hands the library a copy of the name in a block of the host allocator,
// for the library to release.
int32_t name_to_tlv(void *source, int32_t, void **value, int32_t *length, uint8_t *free_value) {
    const int32_t n = name_length(source);
    char *block = static_cast<char *>(tlvu_malloc(static_cast<uint32_t>(n)));
    if (block == nullptr) return TLV_RC_NO_MEMORY;
    std::memcpy(block, static_cast<const Beacon *>(source)->name, static_cast<size_t>(n));
    block[n - 1] = '\0';
    *value = block;
    *length = n;
    *free_value = 1;
    return TLV_RC_OK;
}

int32_t name_from_tlv(void *target, const void *value, int32_t length, int32_t) {
    Beacon *b = static_cast<Beacon *>(target);
    const size_t n = length < static_cast<int32_t>(sizeof b->name) ? static_cast<size_t>(length)
                                                                   : sizeof b->name - 1;
    std::memcpy(b->name, value, n);
    b->name[sizeof b->name - 1] = '\0';
    return TLV_RC_OK;
}

TLVU_TABLE(sensor_table, 2) = {TLVU_HEADER(Sensor, TLVU_TF_HOST_ORDER, nullptr),
                               {TLVU_GROUP_HEAD(1, Sensor, kind, TLVU_EF_ENDIAN),
                                TLVU_GROUP_MEMBER(1, Sensor, range), TLVU_END}};

TLVU_TABLE(beacon_table, 5) = {
    TLVU_HEADER(Beacon, 0, nullptr),
    {TLVU_ENDIAN_FIELD(1, Beacon, id),
     TLVU_NESTED(2, Beacon, sensor, TLVU_TABLE_PTR(sensor_table)),
     TLVU_GROUP_HEAD(3, Beacon, code, TLVU_EF_ENDIAN), TLVU_GROUP_MEMBER(3, Beacon, level),
     TLVU_USERDEF(4, 0, name_to_tlv, name_from_tlv, name_length), TLVU_END}};

tlvu_template_table *table() { return TLVU_TABLE_PTR(beacon_table); }

// The allocations of an encoding into a library buffer, in the order the
// encoder makes them: its own array first, then one temporary per entry
// that needs one, in table order.  The nested array is built in place in
// the library's buffer, so only the group inside it needs a block.
enum class Alloc { array, nested_array, nested_group, group, user_value };
const Alloc kEncodeAllocs[] = {Alloc::array, Alloc::nested_group, Alloc::group,
                               Alloc::user_value};
constexpr int kNumEncodeAllocs = sizeof kEncodeAllocs / sizeof kEncodeAllocs[0];

const char *name_of(Alloc a) {
    switch (a) {
    case Alloc::array: return "array";
    case Alloc::nested_array: return "nested array";
    case Alloc::nested_group: return "nested group";
    case Alloc::group: return "group";
    case Alloc::user_value: return "user value";
    }
    return "?";
}

class Hooks : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        beacon_.id = 0xC0FFEE;
        beacon_.sensor = Sensor{0x0102, 0x03040506};
        beacon_.code = 9;
        beacon_.level = 0x0708;
        std::strcpy(beacon_.name, "gate 7");
    }

    // The encoding, copied out of its library buffer, which is released.
    std::vector<uint8_t> encoded() {
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        EXPECT_EQ(TLV_RC_OK,
                  tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &beacon_, 0, &used, 0));
        const uint8_t *b = static_cast<const uint8_t *>(buf);
        std::vector<uint8_t> out(b, b + used);
        tlvu_free(buf, static_cast<uint32_t>(len));
        return out;
    }

    bool traced(const std::string &line) const {
        for (const std::string &t : tlvtest::hooks().traces)
            if (t == line) return true;
        return false;
    }

    Beacon beacon_{};
};

TEST_F(Hooks, EveryAllocationReleaseMessageAndAssertionReachesTheHost) {
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(TLV_RC_OK,
              tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &beacon_, 0, &used, 0));
    // The array and four temporaries, each temporary released with its own
    // length (no misuse), the array handed over.
    EXPECT_EQ(kNumEncodeAllocs, log().mallocs);
    EXPECT_EQ(kNumEncodeAllocs - 1, log().frees);
    ASSERT_EQ(1u, log().live_blocks());
    EXPECT_EQ(buf, log().live.begin()->first);
    EXPECT_EQ(static_cast<uint32_t>(len), log().live.begin()->second);
    EXPECT_TRUE(log().misuse.empty());
    EXPECT_TRUE(traced("tlvu_table_allocate_tlv: allocated length [" + std::to_string(len) + "]\n"));
    EXPECT_GT(log().passed_asserts, 0);  // the ownership check
    EXPECT_EQ(0, log().failed_asserts);
    EXPECT_TRUE(log().errors.empty());
    const uint8_t *b = static_cast<const uint8_t *>(buf);
    const std::vector<uint8_t> wire(b, b + used);
    tlvu_free(buf, static_cast<uint32_t>(len));

    // Decoding allocates the structure alone: the nested one is decoded in
    // place.  The flag that claims a caller's structure while the pointer
    // is NULL is reported to the assertion hook, and the decode goes on.
    log().reset();
    Beacon *back = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(reinterpret_cast<void **>(&back),
                                                          wire.data(), used, table(),
                                                          TLVU_CF_CALLER_MEM));
    EXPECT_EQ(1, log().mallocs);
    EXPECT_EQ(1, log().failed_asserts);
    EXPECT_TRUE(traced("tlvu_template_table_convert_tlv_to_struct: num_tlv[4]\n"));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(beacon_.sensor.range, back->sensor.range);
    EXPECT_STREQ(beacon_.name, back->name);
    tlvu_free(back, sizeof(Beacon));

    // A limit one byte short: the message goes to the host's error hook and
    // nothing is allocated.
    log().reset();
    back = nullptr;
    EXPECT_EQ(TLV_RC_TRUNCATED, tlvu_table_convert_tlv_to_struct(
                                    reinterpret_cast<void **>(&back), wire.data(), used - 1, table(), 0));
    EXPECT_EQ(nullptr, back);
    EXPECT_EQ(0, log().mallocs);
    ASSERT_EQ(1u, log().errors.size());
    EXPECT_EQ("tlvu_template_table_get_struct_size_from_tlv: trunkated1 tlv alloc " +
                  std::to_string(used - 1) + ", curr " + std::to_string(used) + "\n",
              log().errors[0]);
}

// Each allocation of the encoding fails in turn.  Whatever fails, the
// library releases everything it had allocated, with the right lengths,
// and its buffer is gone; an array allocation says so in two messages, a
// group's only to the assertion hook, the user's callback by its status.
TEST_F(Hooks, EncodingSurvivesEachAllocationFailure) {
    for (int k = 1; k <= kNumEncodeAllocs; ++k) {
        const Alloc failing = kEncodeAllocs[k - 1];
        SCOPED_TRACE(std::string("allocation ") + std::to_string(k) + ": " + name_of(failing));
        log().reset();
        log().fail_malloc_at = k;
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        EXPECT_EQ(TLV_RC_NO_MEMORY,
                  tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &beacon_, 0, &used, 0));
        EXPECT_EQ(nullptr, buf);
        EXPECT_EQ(0, len);
        EXPECT_EQ(k, log().mallocs);  // nothing more is tried after the failure
        EXPECT_EQ(k - 1, log().frees);
        EXPECT_EQ(0u, log().live_blocks());
        EXPECT_TRUE(log().misuse.empty()) << log().misuse.front();

        switch (failing) {
        case Alloc::array:
        case Alloc::nested_array: {
            const std::vector<std::string> want = {
                "tlvu_table_allocate_tlv: out of memory\n",
                "tlvu_template_table_convert_struct_to_tlv: ERR 0x1\n"};
            EXPECT_EQ(want, log().errors);
            EXPECT_EQ(0, log().failed_asserts);
            break;
        }
        case Alloc::nested_group:
        case Alloc::group:
            EXPECT_TRUE(log().errors.empty()) << log().error_text();
            EXPECT_EQ(1, log().failed_asserts);
            break;
        case Alloc::user_value:
            EXPECT_TRUE(log().errors.empty()) << log().error_text();
            EXPECT_EQ(0, log().failed_asserts);
            break;
        }
    }
    // With every allocation granted the same call succeeds.
    log().reset();
    log().fail_malloc_at = kNumEncodeAllocs + 1;
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(TLV_RC_OK,
              tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &beacon_, 0, &used, 0));
    EXPECT_EQ(kNumEncodeAllocs, log().mallocs);
    tlvu_free(buf, static_cast<uint32_t>(len));
}

// Decoding allocates once, for the structure; when that fails nothing is
// stored in the caller's pointer and nothing is printed.
TEST_F(Hooks, DecodingReportsAFailedStructureAllocation) {
    const std::vector<uint8_t> wire = encoded();
    log().reset();
    log().fail_malloc_at = 1;
    Beacon *back = nullptr;
    EXPECT_EQ(TLV_RC_NO_MEMORY,
              tlvu_table_convert_tlv_to_struct(reinterpret_cast<void **>(&back), wire.data(),
                                               static_cast<int32_t>(wire.size()), table(), 0));
    EXPECT_EQ(nullptr, back);
    EXPECT_EQ(1, log().mallocs);
    EXPECT_TRUE(log().errors.empty()) << log().error_text();
}

}  // namespace
}  // namespace test_fault_injection
