// SPDX-License-Identifier: MIT
// Allocation-failure sweeps: every allocation that an encoding, a decoding
// or a width conversion of a realistic message makes is failed in turn, and
// each failure must return its status, leave the caller exactly what the
// operation promises, release everything else with its own length and try
// no further allocation.  The message nests two levels deep, has groups at
// every level, an array of nested structures, user-defined values whose
// callbacks allocate, and a variable array at the end.
#include <tlv/array16.h>
#include <tlv/array32.h>
#include <tlv/conversion.h>
#include <tlv/template.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/hook_recorder.hpp"
#include "support/conversion_callbacks.hpp"

namespace test_fault_sweeps {
namespace {

using tlvtest::Bytes;
using tlvtest::EngineTest;

// ---- the message -----------------------------------------------------------------

struct Cell {
    uint16_t id;  // group head in network order: id and gain travel in one TLV
    uint32_t gain;
    uint8_t tag[3];
};

struct Probe {
    uint32_t serial;
    Cell cell;
    Cell spare[2];
    uint8_t mode;  // group head: mode and mask in one TLV, as they lie in memory
    uint16_t mask;
    uint32_t checksum;  // user-defined: handed over in a block the library releases
};

struct Frame {
    uint64_t stamp;
    Probe probe;
    uint8_t kind;  // group head in network order: kind, level and code in one TLV
    uint16_t level;
    uint32_t code;
    char *label;  // user-defined: the decoder's callback allocates the string
    uint32_t label_len;
    int32_t n_readings;
    uint16_t readings[1];  // variable array: n_readings elements from here on
};

constexpr int32_t kFrameFixedSize = static_cast<int32_t>(offsetof(Frame, readings));
constexpr int32_t kReadings = 3;
constexpr int32_t kFrameSize = kFrameFixedSize + kReadings * 2;

// Status of a callback whose own allocation failed: it must reach the
// caller unchanged.  The callback also leaves its name here.
constexpr int32_t kCallbackOutOfMemory = 0x60;
const char *g_failed_callback = nullptr;

int32_t checksum_length(void *) { return 4; }

int32_t checksum_to_tlv(void *source, int32_t endian, void **value, int32_t *length,
                        uint8_t *free_value) {
    uint8_t *block = static_cast<uint8_t *>(tlvu_malloc(4));
    if (block == nullptr) {
        g_failed_callback = "checksum";
        return kCallbackOutOfMemory;
    }
    const uint32_t v = static_cast<Probe *>(source)->checksum;
    for (int i = 0; i < 4; ++i)  // most significant byte first when asked
        block[i] = static_cast<uint8_t>(endian != 0 ? v >> (24 - 8 * i) : v >> (8 * i));
    *value = block;
    *length = 4;
    *free_value = 1;
    return TLV_RC_OK;
}

int32_t checksum_from_tlv(void *target, const void *value, int32_t length, int32_t endian) {
    if (length != 4) return TLV_RC_ERROR;
    const uint8_t *b = static_cast<const uint8_t *>(value);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{b[i]} << (endian != 0 ? 24 - 8 * i : 8 * i);
    static_cast<Probe *>(target)->checksum = v;
    return TLV_RC_OK;
}

int32_t label_length(void *source) {
    return static_cast<int32_t>(static_cast<Frame *>(source)->label_len);
}

int32_t label_to_tlv(void *source, int32_t, void **value, int32_t *length,
                     uint8_t *free_value) {
    const Frame *f = static_cast<Frame *>(source);
    void *block = tlvu_malloc(f->label_len);
    if (block == nullptr) {
        g_failed_callback = "label";
        return kCallbackOutOfMemory;
    }
    std::memcpy(block, f->label, f->label_len);
    *value = block;
    *length = static_cast<int32_t>(f->label_len);
    *free_value = 1;
    return TLV_RC_OK;
}

// Keeps a copy of the string in a block of its own; the decoder ignores
// the status when that allocation fails.
int32_t label_from_tlv(void *target, const void *value, int32_t length, int32_t) {
    Frame *f = static_cast<Frame *>(target);
    char *copy = static_cast<char *>(tlvu_malloc(static_cast<uint32_t>(length)));
    if (copy == nullptr) {
        g_failed_callback = "label copy";
        return kCallbackOutOfMemory;
    }
    std::memcpy(copy, value, static_cast<size_t>(length));
    f->label = copy;
    f->label_len = static_cast<uint32_t>(length);
    return TLV_RC_OK;
}

int32_t count_readings(void *structure) { return static_cast<Frame *>(structure)->n_readings; }

TLVU_TABLE(cell_table, 3) = {TLVU_HEADER(Cell, TLVU_TF_HOST_ORDER, nullptr),
                             {TLVU_GROUP_HEAD(1, Cell, id, TLVU_EF_ENDIAN),
                              TLVU_GROUP_MEMBER(1, Cell, gain), TLVU_FIELD(2, Cell, tag, 0),
                              TLVU_END}};

TLVU_TABLE(probe_table, 6) = {
    TLVU_HEADER(Probe, 0, nullptr),
    {TLVU_ENDIAN_FIELD(1, Probe, serial),
     TLVU_NESTED(2, Probe, cell, TLVU_TABLE_PTR(cell_table)),
     TLVU_NESTED_ARRAY(3, Probe, spare, TLVU_TABLE_PTR(cell_table)),
     TLVU_GROUP_HEAD(4, Probe, mode, 0), TLVU_GROUP_MEMBER(4, Probe, mask),
     TLVU_USERDEF(5, TLVU_EF_ENDIAN, checksum_to_tlv, checksum_from_tlv, checksum_length),
     TLVU_END}};

TLVU_TABLE(frame_table, 8) = {
    {kFrameFixedSize, 0, nullptr, TLVU_TF_HOST_ORDER},
    {TLVU_ENDIAN_FIELD(1, Frame, stamp),
     TLVU_NESTED(2, Frame, probe, TLVU_TABLE_PTR(probe_table)),
     TLVU_GROUP_HEAD(3, Frame, kind, TLVU_EF_ENDIAN), TLVU_GROUP_MEMBER(3, Frame, level),
     TLVU_GROUP_MEMBER(3, Frame, code),
     TLVU_USERDEF(4, 0, label_to_tlv, label_from_tlv, label_length),
     TLVU_ENDIAN_FIELD(5, Frame, n_readings),
     TLVU_VAR_ARRAY(6, Frame, readings, TLVU_EF_ENDIAN, count_readings), TLVU_END}};

tlvu_template_table *table() { return TLVU_TABLE_PTR(frame_table); }
constexpr uint8_t kFrameNet = 0;  // the frame table's byte order

// ---- the allocations -------------------------------------------------------------------

// The frame's TLVs: stamp 0, probe 1, group 2, label 3, n_readings 4,
// readings 5 to 7.
//
// Encoding allocates its own array first, then works through the entries
// in table order: one block per group and per user value (both callbacks
// allocate), and nested arrays, which the library may build in buffers of
// their own or in place.  The encoding sweeps therefore take the number of
// allocations from a successful run and tell each failure by what it
// leaves: an array buffer's failure is reported in two messages, a group
// block's only to the assertion hook, a callback's by its own status.
enum class Cause { array, group, callback };
constexpr int kGroups = 5;     // cell, spare[0], spare[1], probe, frame
constexpr int kCallbacks = 2;  // checksum, label

// Decoding and conversion allocate in a fixed order: what each allocation
// is for, and the index of the top-level TLV being produced when it is made
// (-1: the operation's own output).
struct Alloc {
    const char *what;
    bool output;
    int top_tlv;
};

// Decoding allocates the structure; the label's callback allocates its copy.
const std::vector<Alloc> kDecodeAllocs = {{"structure", true, -1}, {"label copy", false, 3}};

// A conversion allocates its output, then one temporary per nested or
// user-defined TLV, a nested array's before those inside it.
const std::vector<Alloc> kConvertAllocs = {
    {"output", true, -1},          {"probe", false, 1},          {"probe.cell", false, 1},
    {"probe.spare[0]", false, 1},  {"probe.spare[1]", false, 1}, {"probe.checksum", false, 1},
    {"label", false, 3},
};

// ---- width-conversion callbacks ------------------------------------------------------

// Towards 32 bits a user value gains its type as four leading bytes (most
// significant first); towards 16 bits they are taken off again.
uint32_t widen_length(uint32_t, uint32_t length, const void *) { return length + 4; }
int32_t widen(uint32_t type, uint32_t length, const void *value, void *destination) {
    uint8_t *out = static_cast<uint8_t *>(destination);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(type >> (24 - 8 * i));
    std::memcpy(out + 4, value, length);
    return TLV_RC_OK;
}
uint32_t narrow_length(uint32_t, uint32_t length, const void *) {
    return length >= 4 ? length - 4 : 0;
}
int32_t narrow(uint32_t, uint32_t length, const void *value, void *destination) {
    if (length < 4) return TLV_RC_ERROR;
    std::memcpy(destination, static_cast<const uint8_t *>(value) + 4, length - 4);
    return TLV_RC_OK;
}

// ---- fixture ---------------------------------------------------------------------------

// Byte size of the first n elements of a 16- or 32-bit array (count word
// included).
uint32_t first_elements_size(const Bytes &array, int n, bool wide, uint8_t net) {
    const void *cursor = nullptr;
    uint32_t size = 4;
    for (int i = 0; i < n; ++i) {
        if (wide) {
            uint32_t type, length;
            const void *value;
            EXPECT_EQ(TLV_RC_OK,
                      tlv32_array_get_next_tlv(array.data(), &type, &length, &value, net, &cursor));
            size += 8 + length;
        } else {
            uint16_t type, length;
            const void *value;
            EXPECT_EQ(TLV_RC_OK,
                      tlv_array_get_next_tlv(array.data(), &type, &length, &value, net, &cursor));
            size += 4u + length;
        }
    }
    return size;
}

Bytes bytes_of(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return Bytes(b, b + n);
}

class FaultSweep : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::memset(storage_, 0, sizeof storage_);
        frame_ = new (storage_) Frame{};
        Frame *f = frame_;
        f->stamp = 0x0102030405060708ull;
        f->probe.serial = 0xA1B2C3D4;
        f->probe.cell = Cell{0x1122, 0x33445566, {7, 8, 9}};
        f->probe.spare[0] = Cell{0x0B0C, 0x0D0E0F10, {1, 2, 3}};
        f->probe.spare[1] = Cell{0xFFFE, 0x80000001, {4, 5, 6}};
        f->probe.mode = 0x5A;
        f->probe.mask = 0x0F0F;
        f->probe.checksum = 0xCAFEBABE;
        f->kind = 3;
        f->level = 0x0203;
        f->code = 0x04050607;
        f->label = label_;
        f->label_len = sizeof label_;
        f->n_readings = kReadings;
        const uint16_t readings[kReadings] = {0x0101, 0x0202, 0xF00D};
        std::memcpy(storage_ + kFrameFixedSize, readings, sizeof readings);

        tlvtest::set_conversion_callbacks(widen_length, widen, narrow_length, narrow);
    }
    void TearDown() override {
        tlvtest::clear_conversion_callbacks();
        EngineTest::TearDown();
    }

    Frame *frame() { return frame_; }

    // The frame's encoding, made with every allocation granted.
    Bytes encoded() {
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        EXPECT_EQ(TLV_RC_OK,
                  tlvu_table_convert_struct_to_tlv(&buf, &len, table(), frame(), 0, &used, 0));
        Bytes out = bytes_of(buf, static_cast<size_t>(used));
        tlvu_free(buf, static_cast<uint32_t>(len));
        return out;
    }

    // Converts with every allocation granted.
    Bytes converted(const Bytes &in, bool to_wide) {
        void *out = nullptr;
        uint32_t size = 0, used = 0;
        const int32_t rc = to_wide ? tlv_conv_to_thirtytwo(in.data(), table(), &out, &size, 0, &used)
                                   : tlv_conv_to_sixteen(in.data(), table(), &out, &size, 0, &used);
        EXPECT_EQ(TLV_RC_OK, rc);
        EXPECT_EQ(size, used);
        Bytes bytes = bytes_of(out, size);
        tlvu_free(out, size);
        return bytes;
    }

    // Every field of a decoded frame but the label equals the original.
    void expect_fields_match(const uint8_t *decoded) {
        const Frame *d = reinterpret_cast<const Frame *>(decoded);
        const Frame *f = frame();
        EXPECT_EQ(f->stamp, d->stamp);
        EXPECT_EQ(f->probe.serial, d->probe.serial);
        const Cell *want[] = {&f->probe.cell, &f->probe.spare[0], &f->probe.spare[1]};
        const Cell *got[] = {&d->probe.cell, &d->probe.spare[0], &d->probe.spare[1]};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(want[i]->id, got[i]->id) << "cell " << i;
            EXPECT_EQ(want[i]->gain, got[i]->gain) << "cell " << i;
            EXPECT_EQ(0, std::memcmp(want[i]->tag, got[i]->tag, 3)) << "cell " << i;
        }
        EXPECT_EQ(f->probe.mode, d->probe.mode);
        EXPECT_EQ(f->probe.mask, d->probe.mask);
        EXPECT_EQ(f->probe.checksum, d->probe.checksum);
        EXPECT_EQ(f->kind, d->kind);
        EXPECT_EQ(f->level, d->level);
        EXPECT_EQ(f->code, d->code);
        EXPECT_EQ(f->n_readings, d->n_readings);
        EXPECT_EQ(0, std::memcmp(storage_ + kFrameFixedSize, decoded + kFrameFixedSize,
                                 kReadings * 2));
    }

    char label_[9] = {'d', 'o', 'c', 'k', ' ', 'n', 'i', 'n', 'e'};
    // The frame and, past its declared end, its readings.
    alignas(Frame) uint8_t storage_[sizeof(Frame) + kReadings * 2] = {};
    Frame *frame_ = nullptr;
};

// ---- encoding ---------------------------------------------------------------------------

const std::vector<std::string> kArrayOutOfMemory = {
    "tlvu_table_allocate_tlv: out of memory\n",
    "tlvu_template_table_convert_struct_to_tlv: ERR 0x1\n"};

// What made an encoding fail, from what the failure left behind; checks
// that it left the one trace of exactly one cause, and the status that
// cause must return.
Cause cause_of_failure(int32_t rc) {
    const tlvtest::HookLog &log = tlvtest::hooks();
    if (g_failed_callback != nullptr) {
        EXPECT_EQ(kCallbackOutOfMemory, rc);
        EXPECT_TRUE(log.errors.empty()) << log.error_text();
        EXPECT_EQ(0, log.failed_asserts);
        return Cause::callback;
    }
    EXPECT_EQ(TLV_RC_NO_MEMORY, rc);
    if (log.errors.empty()) {
        EXPECT_EQ(1, log.failed_asserts) << "a group block's failure";
        return Cause::group;
    }
    EXPECT_EQ(kArrayOutOfMemory, log.errors);
    EXPECT_EQ(0, log.failed_asserts);
    return Cause::array;
}

TEST_F(FaultSweep, EncodingIntoALibraryBufferSurvivesEveryAllocationFailure) {
    constexpr int32_t kPrefix = 6;
    const Bytes want = encoded();
    const int count = log().mallocs;
    int causes[3] = {0, 0, 0};

    for (int k = 1; k <= count + 1; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(count));
        log().reset();
        log().fail_malloc_at = k;
        g_failed_callback = nullptr;
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        const int32_t rc =
            tlvu_table_convert_struct_to_tlv(&buf, &len, table(), frame(), kPrefix, &used, 0);
        if (k > count) {
            ASSERT_EQ(TLV_RC_OK, rc);
            EXPECT_EQ(count, log().mallocs);
            EXPECT_EQ(kPrefix + static_cast<int32_t>(want.size()), len);
            EXPECT_EQ(want, bytes_of(static_cast<uint8_t *>(buf) + kPrefix, want.size()));
            tlvu_free(buf, static_cast<uint32_t>(len));
            continue;
        }
        const Cause cause = cause_of_failure(rc);
        ++causes[static_cast<int>(cause)];
        if (k == 1) {
            EXPECT_EQ(Cause::array, cause) << "the array's own buffer comes first";
        }
        // The library's buffer is gone, and with it everything allocated
        // before the failure; nothing more was tried.
        EXPECT_EQ(nullptr, buf);
        EXPECT_EQ(0, len);
        EXPECT_EQ(k, log().mallocs);
        EXPECT_EQ(k - 1, log().frees);
        EXPECT_EQ(0u, log().live_blocks());
    }
    EXPECT_EQ(kGroups, causes[static_cast<int>(Cause::group)]);
    EXPECT_EQ(kCallbacks, causes[static_cast<int>(Cause::callback)]);
    EXPECT_EQ(count - kGroups - kCallbacks, causes[static_cast<int>(Cause::array)]);
}

TEST_F(FaultSweep, EncodingIntoACallersBufferKeepsTheTlvsBeforeEachFailure) {
    constexpr int32_t kPrefix = 3;
    const Bytes want = encoded();
    const int32_t capacity = kPrefix + static_cast<int32_t>(want.size());
    int count = 0;
    {
        tlvtest::GuardedBuffer buffer(static_cast<size_t>(capacity));
        void *buf = buffer.data();
        int32_t len = capacity, used = 0;
        log().reset();
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, table(), frame(),
                                                              kPrefix, &used, TLVU_CF_CALLER_MEM));
        count = log().mallocs;
    }
    int causes[3] = {0, 0, 0};
    int32_t kept_before = 0;

    for (int k = 1; k <= count + 1; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(count));
        log().reset();
        log().fail_malloc_at = k;
        g_failed_callback = nullptr;
        tlvtest::GuardedBuffer buffer(static_cast<size_t>(capacity));
        void *buf = buffer.data();
        int32_t len = capacity, used = 0;
        const int32_t rc = tlvu_table_convert_struct_to_tlv(&buf, &len, table(), frame(), kPrefix,
                                                            &used, TLVU_CF_CALLER_MEM);
        // The caller's buffer stays the caller's, whatever happens.
        EXPECT_EQ(buffer.data(), buf);
        EXPECT_EQ(capacity, len);
        EXPECT_TRUE(buffer.canaries_intact());
        EXPECT_EQ(0u, log().live_blocks());
        EXPECT_EQ(Bytes(kPrefix, tlvtest::GuardedBuffer::kFill), buffer.head(kPrefix));
        if (k > count) {
            ASSERT_EQ(TLV_RC_OK, rc);
            EXPECT_EQ(count, log().mallocs);
            EXPECT_EQ(want, bytes_of(buffer.data() + kPrefix, want.size()));
            continue;
        }
        const Cause cause = cause_of_failure(rc);
        ++causes[static_cast<int>(cause)];
        EXPECT_EQ(k, log().mallocs);
        // The TLVs before the failing one stay, counted and exactly as a
        // successful encoding has them, and the used length covers them.
        const uint8_t *array = buffer.data() + kPrefix;
        const int32_t kept = tlv_array_get_num_tlvs(array, kFrameNet);
        ASSERT_GE(kept, kept_before) << "failures later in the encoding keep more TLVs";
        ASSERT_LT(kept, 5);
        kept_before = kept;
        const uint32_t kept_bytes = first_elements_size(want, kept, false, kFrameNet);
        EXPECT_EQ(static_cast<int32_t>(kept_bytes), used);
        EXPECT_EQ(Bytes(want.begin() + 4, want.begin() + kept_bytes),
                  bytes_of(array + 4, kept_bytes - 4));
        // Only the probe is nested, and only the probe and the frame's
        // group hold groups; the checksum lies in the probe.
        switch (cause) {
        case Cause::array: EXPECT_EQ(1, kept); break;
        case Cause::group: EXPECT_TRUE(kept == 1 || kept == 2) << kept; break;
        case Cause::callback:
            EXPECT_EQ(std::string(g_failed_callback) == "label" ? 3 : 1, kept);
            break;
        }
    }
    EXPECT_EQ(kGroups, causes[static_cast<int>(Cause::group)]);
    EXPECT_EQ(kCallbacks, causes[static_cast<int>(Cause::callback)]);
    // The probe's nested array is built in place in the caller's buffer: no
    // array allocation can fail.
    EXPECT_EQ(0, causes[static_cast<int>(Cause::array)]) << "the probe's array";
}

// ---- decoding ---------------------------------------------------------------------------

TEST_F(FaultSweep, DecodingIntoALibraryStructureSurvivesEveryAllocationFailure) {
    const Bytes wire = encoded();
    const int32_t alloc = static_cast<int32_t>(wire.size());
    const int count = static_cast<int>(kDecodeAllocs.size());
    log().reset();
    int32_t size = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(&size, wire.data(), 0, table()));
    ASSERT_EQ(kFrameSize, size);

    for (int k = 1; k <= count + 1; ++k) {
        const bool fails = k <= count;
        SCOPED_TRACE("allocation " + std::to_string(k) +
                     (fails ? std::string(": ") + kDecodeAllocs[k - 1].what : " (none fails)"));
        log().reset();
        log().fail_malloc_at = k;
        g_failed_callback = nullptr;
        void *p = nullptr;
        const int32_t rc = tlvu_table_convert_tlv_to_struct(&p, wire.data(), alloc, table(),
                                                            TLVU_CF_REPORT_UNKNOWN);
        EXPECT_EQ(fails ? k : count, log().mallocs);
        EXPECT_TRUE(log().errors.empty()) << log().error_text();
        if (k == 1) {
            // The structure itself: nothing is handed over.
            EXPECT_EQ(TLV_RC_NO_MEMORY, rc);
            EXPECT_EQ(nullptr, p);
            EXPECT_EQ(0u, log().live_blocks());
            continue;
        }
        // The decode goes on past a callback's failure: everything else is
        // stored, and only the structure (and a label that could be
        // allocated) is left to the caller.
        EXPECT_EQ(TLV_RC_OK, rc);
        ASSERT_NE(nullptr, p);
        Frame *back = static_cast<Frame *>(p);
        expect_fields_match(static_cast<uint8_t *>(p));
        ASSERT_EQ(1u + (fails ? 0u : 1u), log().live_blocks());
        ASSERT_EQ(1u, log().live.count(p));
        EXPECT_EQ(static_cast<uint32_t>(kFrameSize), log().live[p]);
        if (fails) {
            EXPECT_EQ(nullptr, back->label);
        } else {
            ASSERT_NE(nullptr, back->label);
            ASSERT_EQ(frame()->label_len, back->label_len);
            EXPECT_EQ(0, std::memcmp(frame()->label, back->label, back->label_len));
            tlvu_free(back->label, back->label_len);
        }
        tlvu_free(p, static_cast<uint32_t>(kFrameSize));
    }
}

// ---- width conversion --------------------------------------------------------------------

// Sweeps one direction.  A failure of the output's own allocation leaves
// *out NULL and the required size in *out_size; a later failure leaves the
// output with the TLVs converted before the failing one, which the caller
// releases.
void sweep_conversion(const Bytes &in, const Bytes &want, bool to_wide) {
    tlvtest::HookLog &log = tlvtest::hooks();
    const int count = static_cast<int>(kConvertAllocs.size());
    const uint32_t required = static_cast<uint32_t>(want.size());
    EXPECT_EQ(required, to_wide ? tlv_req_size_thirtytwo(in.data(), table())
                                : tlv_req_size_sixteen(in.data(), table()));

    for (int k = 1; k <= count + 1; ++k) {
        const bool fails = k <= count;
        SCOPED_TRACE(std::string(to_wide ? "16 -> 32, " : "32 -> 16, ") + "allocation " +
                     std::to_string(k) +
                     (fails ? std::string(": ") + kConvertAllocs[k - 1].what : " (none fails)"));
        log.reset();
        log.fail_malloc_at = k;
        void *out = nullptr;
        uint32_t size = 0, used = 0;
        const int32_t rc = to_wide ? tlv_conv_to_thirtytwo(in.data(), table(), &out, &size, 0, &used)
                                   : tlv_conv_to_sixteen(in.data(), table(), &out, &size, 0, &used);
        EXPECT_EQ(required, size);
        if (!fails) {
            ASSERT_EQ(TLV_RC_OK, rc);
            EXPECT_EQ(count, log.mallocs);
            EXPECT_EQ(required, used);
            EXPECT_EQ(want, bytes_of(out, size));
            tlvu_free(out, size);
            continue;
        }
        EXPECT_EQ(TLV_RC_NO_MEMORY, rc);
        EXPECT_EQ(k, log.mallocs) << "an allocation was tried after the failure";
        const Alloc &a = kConvertAllocs[k - 1];
        if (a.output) {
            EXPECT_EQ(nullptr, out);
            EXPECT_EQ(0u, used);
            EXPECT_EQ(0u, log.live_blocks());
            continue;
        }
        // Only the output is left, with its own length; the temporaries of
        // the failing TLV are gone.
        ASSERT_NE(nullptr, out);
        ASSERT_EQ(1u, log.live_blocks());
        EXPECT_EQ(required, log.live[out]);
        const uint8_t net = kFrameNet;
        const int32_t n = to_wide ? tlv32_array_get_num_tlvs(out, net)
                                  : tlv_array_get_num_tlvs(out, net);
        EXPECT_EQ(a.top_tlv, n);
        const uint32_t kept = first_elements_size(want, a.top_tlv, to_wide, net);
        EXPECT_EQ(kept, used);
        EXPECT_EQ(Bytes(want.begin() + 4, want.begin() + kept),
                  bytes_of(static_cast<uint8_t *>(out) + 4, kept - 4));
        tlvu_free(out, size);
    }
}

TEST_F(FaultSweep, WidthConversionBothWaysSurvivesEveryAllocationFailure) {
    const Bytes in16 = encoded();
    const Bytes in32 = converted(in16, true);
    ASSERT_EQ(in16, converted(in32, false)) << "the conversion round trip";
    log().reset();
    (void)converted(in16, true);
    ASSERT_EQ(static_cast<int>(kConvertAllocs.size()), log().mallocs);
    log().reset();
    (void)converted(in32, false);
    ASSERT_EQ(static_cast<int>(kConvertAllocs.size()), log().mallocs);

    sweep_conversion(in16, in32, true);
    sweep_conversion(in32, in16, false);
}

}  // namespace
}  // namespace test_fault_sweeps
