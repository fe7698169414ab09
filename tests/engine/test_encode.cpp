// SPDX-License-Identifier: MIT
// Structure-to-TLV encoding: the bytes every kind of entry yields in either
// byte order, the caller's and the library's buffers, the refusals made
// before anything is written, and what is left allocated after a failure.
#include <tlv/template.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"
#include "support/hook_recorder.hpp"

namespace test_encode {
namespace {

using tlvtest::Bytes;
using tlvtest::concat;
using tlvtest::GuardedBuffer;
using tlvtest::host;

// ---- expected wire bytes ---------------------------------------------------------

Bytes u16(uint16_t v, bool net) {
    // Network order puts the high byte first, so 0x1234 becomes 12 34 on any machine. The other
    // branch yields the bytes as the machine itself stores them, which on a little-endian one is
    // 34 12.
    return net ? Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)} : host(v);
}

Bytes u32(uint32_t v, bool net) {
    // Same split as u16, for four bytes: 0x01020304 in network order is 01 02 03 04.
    return net ? Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                       static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}
               : host(v);
}

// Builds one TLV: a two-byte type, a two-byte length and the value. The length counts the value
// alone, not the four header bytes, so tlv(1, {0x12, 0x34}) is 00 01 00 02 12 34. The cast keeps
// the low 16 bits, so a value must stay below 65536 bytes for the length to be true.
Bytes tlv(uint16_t type, const Bytes &value, bool net = true) {
    return concat({u16(type, net), u16(static_cast<uint16_t>(value.size()), net), value});
}

// Puts a four-byte count word before TLVs that are already built. The count is the number of
// elements, not of bytes, and net governs this word alone: the elements keep the order they were
// built in, so a host-order array needs false here and in each tlv call.
Bytes tlv_array(std::initializer_list<Bytes> elements, bool net = true) {
    Bytes out = u32(static_cast<uint32_t>(elements.size()), net);
    for (const Bytes &e : elements) out.insert(out.end(), e.begin(), e.end());
    return out;
}

// Takes a copy, so the result stays valid after the memory it came from is released; encode relies
// on that.
Bytes bytes_at(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return Bytes(b, b + n);
}

// Reads a count word back by shifting its bytes, whatever the machine's own order, so it fits the
// buffers of network-order tables: 00 00 00 02 gives 2.
uint32_t net_count(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// ---- callbacks ---------------------------------------------------------------------

// A user-defined value: its length in the first byte, then the bytes.
struct Blob {
    // How many bytes of data are in use, at most 7. blob_to_tlv copies or exposes that many
    // without checking the bound.
    uint8_t len;
    uint8_t data[7];
};

// What the callbacks were asked and how they answer; reset before each test.
struct Calls {
    // One entry per blob_to_tlv call, in call order, so a test can check the address passed for
    // each value and that no value was asked for twice.
    std::vector<void *> sources;
    // The endian argument of the same calls, index for index with sources.
    std::vector<int32_t> endians;
    int32_t status = 0;          // nonzero: to_tlv fails with it
    bool library_value = false;  // hand the value over in a tlvu_malloc block
    // Lets the announced length differ from the delivered one: with len 3 and a delta of 2,
    // blob_length says 5 while blob_to_tlv still delivers 3.
    int32_t length_delta = 0;    // blob_length reports len + delta
    int32_t big_length = 0;      // what big_to_tlv delivers
    // The library must leave this block alone, so the test that provoked the failure has to free
    // it, with the 4 bytes it was allocated with. A further failing call overwrites the pointer,
    // so free it before encoding again.
    void *handed_back = nullptr; // the block a failing to_tlv handed back
    int count_calls = 0;
    int32_t count = 0;           // what fixed_count returns
};

// The callbacks receive a source pointer and no context argument, so the tests steer them and read
// their records through this one static object.
Calls &calls() {
    static Calls c;
    return c;
}

// The to_tlv callback for Blob values. It records the call, then fails, hands over a fresh block
// or points into the source structure, depending on the state in calls().
int32_t blob_to_tlv(void *source, int32_t endian, void **value, int32_t *len,
                    uint8_t *free_value) {
    Calls &c = calls();
    c.sources.push_back(source);
    c.endians.push_back(endian);
    // The outputs must arrive cleared, because the successful path that points into the source
    // leaves *free_value untouched and counts on it being 0.
    EXPECT_EQ(nullptr, *value);
    EXPECT_EQ(0, *len);
    EXPECT_EQ(0, *free_value);
    Blob *b = static_cast<Blob *>(source);
    // The outputs are filled even though the call fails, so a library that looked at them before
    // the status would copy the block or free it, and the tests would see that.
    if (c.status != 0) {
        // Handed back, yet neither to be used nor released by the library.
        c.handed_back = tlvu_malloc(4);
        *value = c.handed_back;
        *len = 4;
        *free_value = 1;
        return c.status;
    }
    *len = b->len;
    // With library_value set, ownership moves to the library: the block has exactly b->len bytes
    // and *free_value is 1. Otherwise the value is the structure's own memory, which must not be
    // freed.
    if (c.library_value) {
        void *block = tlvu_malloc(b->len);
        std::memcpy(block, b->data, b->len);
        *value = block;
        *free_value = 1;
    } else {
        *value = b->data;
    }
    return 0;
}

// The length callback is what sizes the buffer before blob_to_tlv runs, so a nonzero delta makes
// the room reserved differ from the room needed.
int32_t blob_length(void *source) { return static_cast<Blob *>(source)->len + calls().length_delta; }

// A value of calls().big_length zero bytes that the library is to release.
int32_t big_to_tlv(void *, int32_t, void **value, int32_t *len, uint8_t *free_value) {
    // The source is ignored; the size comes from the shared state, so it must be set before the
    // table is encoded.
    const int32_t n = calls().big_length;
    void *block = tlvu_malloc(static_cast<uint32_t>(n));
    std::memset(block, 0, static_cast<size_t>(n));
    *value = block;
    *len = n;
    *free_value = 1;
    return 0;
}

// Agrees with what big_to_tlv delivers, so an encoding with this pair can fail on the value's size
// but not on a mismatch of lengths.
int32_t big_length(void *) { return calls().big_length; }

int32_t fixed_count(void *) {
    // Counted so that a test can show that the function was not consulted, as for a fixed array.
    ++calls().count_calls;
    return calls().count;
}

// ---- the fixture -------------------------------------------------------------------

struct Encoded {
    // The starting values are ones a successful encoding does not give: rc is not TLV_RC_OK, and
    // used is -7, a mark that stays in place when a call returns without setting the used length.
    int32_t rc = -1;
    Bytes bytes;  // the library's buffer, prefix included
    // The whole block including the prefix, while used leaves the prefix out: with a prefix of 8
    // and one single-byte value they are 17 and 9.
    int32_t buf_len = -1;
    int32_t used = -7;
    bool buf_null = false;
};

// Gives each test a fresh callback state and two ways to encode: encode, where the library
// allocates, and encode_into, where the caller supplies the memory. Many tests run both, because a
// failure leaves different things behind in each case.
class Encode : public tlvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The state is static and would otherwise carry a status, a count or a length delta from
        // one test into the next.
        calls() = Calls{};
    }

    // Encodes into a buffer of the library's, copies it out and releases it.
    static Encoded encode(tlvu_template_table *table, void *structure, int32_t prefix = 0) {
        // A null buffer pointer with length 0 is what asks the library to allocate. The result is
        // copied before the block is released, so tests compare r.bytes and have nothing to free,
        // even when an assertion ends them early.
        Encoded r;
        void *buf = nullptr;
        int32_t len = 0;
        r.rc = tlvu_table_convert_struct_to_tlv(&buf, &len, table, structure, prefix, &r.used, 0);
        r.buf_len = len;
        r.buf_null = buf == nullptr;
        // After a failure the pointer is expected to be null, so there is nothing to copy or
        // release and bytes stays empty.
        if (buf != nullptr) {
            r.bytes = bytes_at(buf, static_cast<size_t>(len));
            // The release takes the block's length as well, so it must be the full length the
            // library reported, not the used length.
            tlvu_free(buf, static_cast<uint32_t>(len));
        }
        return r;
    }

    // Encodes into the first `len` bytes of a guarded buffer of the caller's,
    // which must stay the caller's whatever happens.
    static int32_t encode_into(GuardedBuffer &g, int32_t len, tlvu_template_table *table,
                               void *structure, int32_t prefix, int32_t *used) {
        // The pointer and the length are passed as local copies, so a library that replaced the
        // buffer or rewrote its length would be caught by the checks after the call.
        void *buf = g.data();
        int32_t buf_len = len;
        const int32_t rc = tlvu_table_convert_struct_to_tlv(&buf, &buf_len, table, structure,
                                                            prefix, used, TLVU_CF_CALLER_MEM);
        EXPECT_EQ(static_cast<void *>(g.data()), buf);
        EXPECT_EQ(len, buf_len);
        // The canaries catch a write outside the guarded area. A write inside it but past len is
        // seen only if the test compares those bytes, so most callers make the buffer exactly len
        // bytes long.
        EXPECT_TRUE(g.canaries_intact());
        return rc;
    }

    // After a failure the caller must hold neither a pointer nor a length, since encode would
    // otherwise read and free what they describe.
    static void expect_library_buffer_released(const Encoded &r) {
        EXPECT_TRUE(r.buf_null);
        EXPECT_EQ(0, r.buf_len);
    }
};

// A compiler normally leaves a gap between a and b for alignment. The wire form has none, because
// each field becomes a TLV of its own.
struct Two {
    uint16_t a;
    uint32_t b;
};

// ---- the array and its buffer --------------------------------------------------------

TEST_F(Encode, EmptyTableIsTheCountWordAlone) {
    // With no entries the count is 0 and the four bytes of the count word are the entire output,
    // so an empty array is still four bytes long and not an empty buffer.
    static TLVU_TABLE(t, 0) = {TLVU_HEADER(Two, 0, nullptr), {TLVU_END}};
    Two s{};
    const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    EXPECT_EQ(4, r.buf_len);
    EXPECT_EQ(4, r.used);
    EXPECT_EQ((Bytes{0, 0, 0, 0}), r.bytes);
}

TEST_F(Encode, PlainFieldsInEitherByteOrder) {
    for (const uint32_t table_flags : {0u, uint32_t{TLVU_TF_HOST_ORDER}}) {
        const bool net = table_flags == 0;
        SCOPED_TRACE(net ? "network order" : "host order");
        TLVU_TABLE(t, 2) = {TLVU_HEADER(Two, table_flags, nullptr),
                            {TLVU_ENDIAN_FIELD(1, Two, a), TLVU_FIELD(2, Two, b, 0), TLVU_END}};
        // Field a carries the endian flag and comes out as 12 34 under both tables. Field b has no
        // flag and keeps the machine's bytes under both.
        Two s{0x1234, 0x01020304};
        const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
        ASSERT_EQ(TLV_RC_OK, r.rc);
        // Counts, types and lengths follow the table; the values do not.
        const Bytes want = tlv_array({tlv(1, {0x12, 0x34}, net),
                                      tlv(2, host(uint32_t{0x01020304}), net)},
                                     net);
        EXPECT_EQ(want, r.bytes);
        // 4 for the count word, 4 + 2 for the first TLV and 4 + 4 for the second make 18.
        EXPECT_EQ(18, r.used);
        EXPECT_EQ(0x1234, s.a);  // converted in a copy
    }
}

TEST_F(Encode, OnlyTwoFourAndEightByteScalarsAreConverted) {
    struct Scalars {
        uint64_t wide;
        uint8_t odd[3];
        uint64_t raw;
    };
    static TLVU_TABLE(t, 3) = {TLVU_HEADER(Scalars, 0, nullptr),
                               {TLVU_ENDIAN_FIELD(1, Scalars, wide),
                                TLVU_ENDIAN_FIELD(2, Scalars, odd), TLVU_FIELD(3, Scalars, raw, 0),
                                TLVU_END}};
    // wide and raw hold the same number, so on a little-endian machine the flag alone makes their
    // bytes differ. odd has the flag too, but three bytes are no scalar size and stay in the order
    // 1, 2, 3.
    Scalars s{0x0102030405060708ull, {1, 2, 3}, 0x0102030405060708ull};
    const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    EXPECT_EQ(tlv_array({tlv(1, {1, 2, 3, 4, 5, 6, 7, 8}), tlv(2, {1, 2, 3}),
                         tlv(3, host(s.raw))}),
              r.bytes);
}

TEST_F(Encode, LibraryBufferStartsWithZeroedPrefix) {
    struct One {
        uint8_t v;
    };
    static TLVU_TABLE(t, 1) = {TLVU_HEADER(One, 0, nullptr), {TLVU_FIELD(1, One, v, 0), TLVU_END}};
    One s{0x55};
    const Encoded r = encode(TLVU_TABLE_PTR(t), &s, 8);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    // 8 bytes of prefix, 4 of count word, 4 of header and 1 of value make 17. The used length
    // leaves out the prefix and is 9.
    EXPECT_EQ(17, r.buf_len);
    EXPECT_EQ(9, r.used);
    EXPECT_EQ(concat({Bytes(8, 0), tlv_array({tlv(1, {0x55})})}), r.bytes);
    EXPECT_EQ(0, log().failed_asserts);
}

TEST_F(Encode, CallerBufferOfExactSizeFitsAndOneByteLessKeepsTheFirstTlv) {
    static TLVU_TABLE(t, 2) = {TLVU_HEADER(Two, 0, nullptr),
                               {TLVU_ENDIAN_FIELD(1, Two, a), TLVU_FIELD(2, Two, b, 0), TLVU_END}};
    Two s{0x1234, 0x01020304};
    const int32_t prefix = 3, size = 18;
    // The size reported for the table covers the array alone, so a caller adds its prefix on top:
    // 3 + 18 is the exact fit below.
    ASSERT_EQ(size, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
    const Bytes whole = tlv_array({tlv(1, {0x12, 0x34}), tlv(2, host(s.b))});
    const Bytes untouched(prefix, GuardedBuffer::kFill);

    GuardedBuffer exact(prefix + size);
    int32_t used = -7;
    ASSERT_EQ(TLV_RC_OK, encode_into(exact, prefix + size, TLVU_TABLE_PTR(t), &s, prefix, &used));
    EXPECT_EQ(size, used);
    // The prefix in a caller's buffer is skipped and keeps its fill bytes, unlike that of a
    // library buffer, which is zeroed.
    EXPECT_EQ(concat({untouched, whole}), exact.head(prefix + size));

    GuardedBuffer short_one(prefix + size - 1);
    used = -7;
    EXPECT_EQ(TLV_RC_ERROR,
              encode_into(short_one, prefix + size - 1, TLVU_TABLE_PTR(t), &s, prefix, &used));
    // Behind the prefix 17 bytes are left. Count word and first TLV take 4 + 6 = 10, and the
    // second needs 8 where 7 remain, so it is left out as a whole.
    EXPECT_EQ(10, used);
    // The count word matches what was really written, so a partial result can still be read as a
    // well-formed array of one TLV.
    EXPECT_EQ(1u, net_count(short_one.data() + prefix));
    // The 7 bytes behind the first TLV keep their fill, which shows that not even the header of
    // the TLV that did not fit was written.
    EXPECT_EQ(concat({untouched, tlv_array({tlv(1, {0x12, 0x34})}),
                      Bytes(size - 1 - 10, GuardedBuffer::kFill)}),
              short_one.head(prefix + size - 1));
    // Encoding plain fields into a caller's buffer takes no memory from the library's allocator,
    // whether it succeeds or fails.
    EXPECT_EQ(0, log().mallocs);
    EXPECT_EQ(0, log().frees);
    EXPECT_EQ(0, log().failed_asserts);
}

TEST_F(Encode, CallerBufferWithoutTheFlagIsStillTheCallersButAsserts) {
    static TLVU_TABLE(t, 1) = {TLVU_HEADER(Two, 0, nullptr), {TLVU_ENDIAN_FIELD(1, Two, a), TLVU_END}};
    Two s{0x1234, 0};
    // Exactly the room needed: 4 for the count word, 4 for the header and 2 for the value.
    GuardedBuffer g(10);
    void *buf = g.data();
    int32_t len = 10, used = 0;
    // The flags argument is 0 although a buffer is supplied. The non-null pointer decides that the
    // buffer is used, and the missing flag costs one failed assertion but not the result.
    EXPECT_EQ(TLV_RC_OK,
              tlvu_table_convert_struct_to_tlv(&buf, &len, TLVU_TABLE_PTR(t), &s, 0, &used, 0));
    EXPECT_EQ(static_cast<void *>(g.data()), buf);
    EXPECT_EQ(tlv_array({tlv(1, {0x12, 0x34})}), g.head(10));
    EXPECT_EQ(0, log().mallocs);
    EXPECT_EQ(1, log().failed_asserts);
}

TEST_F(Encode, BufferWithoutRoomForPrefixAndCountIsRefusedBeforeAnythingIsWritten) {
    static TLVU_TABLE(t, 0) = {TLVU_HEADER(Two, 0, nullptr), {TLVU_END}};
    struct Case {
        int32_t buf_len, prefix, rc;
    };
    const Case cases[] = {
        {3, 0, TLV_RC_BAD_PARAM},   // no room for the count word
        {8, 5, TLV_RC_BAD_PARAM},   // nor behind a prefix
        {16, -1, TLV_RC_BAD_PARAM}, // a negative prefix
        {9, 5, TLV_RC_OK},          // prefix and count word exactly
    };
    Two s{};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "buf_len " << c.buf_len << " prefix " << c.prefix);
        // The buffer is as long as the case says and no longer, so writing a count word without
        // room for it would hit the canaries.
        GuardedBuffer g(static_cast<size_t>(c.buf_len));
        int32_t used = -7;
        EXPECT_EQ(c.rc, encode_into(g, c.buf_len, TLVU_TABLE_PTR(t), &s, c.prefix, &used));
        if (c.rc != TLV_RC_OK) {
            // A refusal leaves the used length alone. This differs from running out of room later
            // on, where it reports the part that was written.
            EXPECT_EQ(-7, used);
            EXPECT_EQ(Bytes(static_cast<size_t>(c.buf_len), GuardedBuffer::kFill),
                      g.head(static_cast<size_t>(c.buf_len)));
        } else {
            EXPECT_EQ(4, used);
        }
    }

    // A library buffer: a negative prefix, and a prefix that makes the
    // buffer's length overflow, allocate nothing.
    for (const int32_t prefix : {-1, INT32_MAX - 3}) {
        SCOPED_TRACE(testing::Message() << "library buffer, prefix " << prefix);
        // INT32_MAX - 3 plus the 4 bytes of the count word is INT32_MAX + 1, one more than an
        // int32_t length can hold, so even an empty table must be refused.
        const Encoded r = encode(TLVU_TABLE_PTR(t), &s, prefix);
        EXPECT_EQ(TLV_RC_BAD_PARAM, r.rc);
        EXPECT_TRUE(r.buf_null);
        EXPECT_EQ(0, r.buf_len);
    }
    EXPECT_EQ(0, log().mallocs);
}

TEST_F(Encode, NullArgumentsAreRefused) {
    static TLVU_TABLE(t, 1) = {TLVU_HEADER(Two, 0, nullptr), {TLVU_ENDIAN_FIELD(1, Two, a), TLVU_END}};
    Two s{};
    // The index runs through the buffer pointer, the length pointer, the table, the structure and
    // the used-length pointer. One is null in each round and the rest are valid, so each check is
    // reached by itself.
    for (int which = 0; which < 5; ++which) {
        SCOPED_TRACE(testing::Message() << "NULL argument " << which);
        void *buf = nullptr;
        int32_t len = 0, used = -7;
        const int32_t rc = tlvu_table_convert_struct_to_tlv(
            which == 0 ? nullptr : &buf, which == 1 ? nullptr : &len,
            which == 2 ? nullptr : TLVU_TABLE_PTR(t), which == 3 ? nullptr : &s, 0,
            which == 4 ? nullptr : &used, 0);
        EXPECT_EQ(TLV_RC_BAD_PARAM, rc);
        EXPECT_EQ(nullptr, buf);
        EXPECT_EQ(0, len);
        // In the last round used was not passed at all, so this holds trivially there; in the
        // others it shows that the refusal came before the used length was set.
        EXPECT_EQ(-7, used);
    }
    EXPECT_EQ(0, log().mallocs);
    // These refusals are silent: the return code is the only report, with no line in the error
    // log.
    EXPECT_TRUE(log().errors.empty());
}

// ---- arrays --------------------------------------------------------------------------

struct Items {
    int32_t n;
    uint16_t items[4];
};

TEST_F(Encode, FixedArrayYieldsOneTlvPerElementThatFits) {
    struct Case {
        uint32_t flags;
        // array_size is in bytes, not in elements. The number of elements is array_size / elem_sz
        // rounded down, so 7 / 2 gives 3, and an elem_sz of 0 gives none.
        int32_t elem_sz, array_size, elements;
    };
    const Case cases[] = {
        {TLVU_EF_ARRAY | TLVU_EF_ENDIAN, 2, 6, 3},
        {TLVU_EF_ARRAY | TLVU_EF_ENDIAN, 2, 7, 3},
        {TLVU_EF_ARRAY | TLVU_EF_ENDIAN, 0, 6, 0},
        // both array flags: a fixed array, whatever count_fn would say
        {TLVU_EF_ARRAY | TLVU_EF_VAR_ARRAY | TLVU_EF_ENDIAN, 2, 6, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " elem_sz " << c.elem_sz
                                        << " array_size " << c.array_size);
        calls() = Calls{};
        // A count of 1 would shorten the array to a single TLV if count_fn were followed, so the
        // case with both flags would fail visibly.
        calls().count = 1;
        // The traces are counted exactly below, so lines from the previous case have to go first.
        log().reset();
        TLVU_TABLE(t, 1) = {TLVU_HEADER(Items, 0, nullptr),
                            {TLVU_ENTRY(5, c.elem_sz, TLVU_I32(offsetof(Items, items)), c.flags,
                                        nullptr, nullptr, nullptr, fixed_count, c.array_size,
                                        nullptr),
                             TLVU_END}};
        // Four items are present but array_size covers 6 or 7 bytes, so the fourth value must not
        // appear in the output.
        Items s{4, {1, 2, 3, 4}};
        const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
        ASSERT_EQ(TLV_RC_OK, r.rc);
        const Bytes all = tlv_array({tlv(5, {0, 1}), tlv(5, {0, 2}), tlv(5, {0, 3})});
        EXPECT_EQ(c.elements == 0 ? tlv_array({}) : all, r.bytes);
        EXPECT_EQ(0, calls().count_calls);
        const std::string added = "tlvu_table_convert_struct_to_tlv_array: added type[5] len[2]\n";
        // The trace line appears once per encoded element, and not at all when the array is empty.
        EXPECT_EQ(c.elements, std::count(log().traces.begin(), log().traces.end(), added));
    }
}

// An array element that does not fit ends the encoding at that element:
// the elements before it are in the caller's buffer and in the used
// length, its own trace line is there, the array's closing one is not.
TEST_F(Encode, ArrayElementPastTheCapacityStopsAtThatElement) {
    TLVU_TABLE(t, 2) = {TLVU_HEADER(Items, 0, nullptr),
                        {TLVU_ENDIAN_FIELD(4, Items, n),
                         TLVU_ENTRY(5, 2, TLVU_I32(offsetof(Items, items)),
                                    TLVU_EF_ARRAY | TLVU_EF_ENDIAN, nullptr, nullptr, nullptr,
                                    nullptr, 6, nullptr),
                         TLVU_END}};
    Items s{4, {1, 2, 3, 4}};
    GuardedBuffer g(64);
    int32_t used = -7;
    log().reset();
    // 4 for the count word, 4 + 4 for n and 4 + 2 for each of two elements make 24. The 5 bytes
    // added at the call are one short of a third element.
    const int32_t fits_two = 4 + 8 + 2 * 6;
    EXPECT_EQ(TLV_RC_ERROR, encode_into(g, fits_two + 5, TLVU_TABLE_PTR(t), &s, 0, &used));
    EXPECT_EQ(tlv_array({tlv(4, {0, 0, 0, 4}), tlv(5, {0, 1}), tlv(5, {0, 2})}),
              g.head(static_cast<size_t>(fits_two)));
    EXPECT_EQ(fits_two, used);
    const std::string added = "tlvu_table_convert_struct_to_tlv_array: added type[5] len[2]\n";
    // Three lines for two written elements: the line for an element comes out before its lack of
    // room ends the encoding, so these traces do not count what is in the buffer.
    EXPECT_EQ(3, std::count(log().traces.begin(), log().traces.end(), added));
    EXPECT_EQ(0, std::count_if(log().traces.begin(), log().traces.end(), [](const std::string &l) {
                  return l.find("num_bytes") != std::string::npos;
              }));
}

TEST_F(Encode, VariableArrayYieldsCountFnElements) {
    struct Case {
        tlvu_count_fn count_fn;
        int32_t count;
    };
    const Case cases[] = {{nullptr, 2}, {fixed_count, 0}, {fixed_count, -3}, {fixed_count, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        // In the first case count_fn is null, so this 2 is not read and the array is empty.
        calls().count = c.count;
        TLVU_TABLE(t, 1) = {TLVU_HEADER(Items, 0, nullptr),
                            {TLVU_VAR_ARRAY(5, Items, items, TLVU_EF_ENDIAN, c.count_fn),
                             TLVU_END}};
        Items s{0, {0x0102, 0x0304, 0x0506, 0x0708}};
        const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
        ASSERT_EQ(TLV_RC_OK, r.rc);
        // A missing count function, a count of 0 and a negative count all mean an empty array and
        // still succeed; they are not errors.
        const bool some = c.count_fn != nullptr && c.count > 0;
        EXPECT_EQ(some ? tlv_array({tlv(5, {1, 2}), tlv(5, {3, 4})}) : tlv_array({}), r.bytes);
        EXPECT_EQ(r.buf_len, r.used);
    }
}

// ---- groups --------------------------------------------------------------------------

struct Grouped {
    uint16_t head;
    uint32_t member;
    uint8_t after;
    uint8_t tail[64];  // room for a member that grows
};

// Arrays of plain elements in a host-order table, and of empty elements:
// headers in the table's order, values as the scalar rule has them.
TEST_F(Encode, PlainArrayElementsInEitherByteOrderAndEmpty) {
    struct Wide {
        uint64_t v[2];
    };
    calls().count = 2;
    // From here on the name host means this table and hides the byte helper, so the expected
    // values are written out as literals.
    TLVU_TABLE(host, 1) = {TLVU_HEADER(Wide, TLVU_TF_HOST_ORDER, nullptr),
                           {TLVU_VAR_ARRAY(6, Wide, v, TLVU_EF_ENDIAN, fixed_count), TLVU_END}};
    Wide w{{0x0102030405060708ull, 0x1112131415161718ull}};
    const Encoded r = encode(TLVU_TABLE_PTR(host), &w);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    EXPECT_EQ(tlv_array({tlv(6, {1, 2, 3, 4, 5, 6, 7, 8}, false),
                         tlv(6, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}, false)},
                        false),
              r.bytes);

    // An element size of 0 does not empty a variable array as it does a fixed one, because the
    // count comes from count_fn and not from a division. Three bare headers follow the count word,
    // 16 bytes in all.
    calls().count = 3;
    TLVU_TABLE(empty, 1) = {TLVU_HEADER(Wide, 0, nullptr),
                            {TLVU_ENTRY(7, 0, 0, TLVU_EF_VAR_ARRAY, nullptr, nullptr, nullptr,
                                        fixed_count, 0, nullptr),
                             TLVU_END}};
    const Encoded e = encode(TLVU_TABLE_PTR(empty), &w);
    ASSERT_EQ(TLV_RC_OK, e.rc);
    EXPECT_EQ(tlv_array({tlv(7, {}), tlv(7, {}), tlv(7, {})}), e.bytes);
    EXPECT_EQ(e.buf_len, e.used);
}

TEST_F(Encode, GroupPacksItsMembersInOneTlvUnderTheHeadsByteOrder) {
    struct Case {
        uint32_t head_flags, member_flags;
        Bytes value;
    };
    const Case cases[] = {
        {TLVU_EF_ENDIAN, 0, {0x01, 0x02, 0x0A, 0x0B, 0x0C, 0x0D}},
        {0, 0, concat({host(uint16_t{0x0102}), host(uint32_t{0x0A0B0C0D})})},
        // a member's own flag is not looked at
        {0, TLVU_EF_ENDIAN,
         concat({host(uint16_t{0x0102}), host(uint32_t{0x0A0B0C0D})})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "head flags " << c.head_flags << " member flags "
                                        << c.member_flags);
        // The table is built anew for each case because encoding stores the group's length in its
        // head entry. A table shared between the cases would bring the earlier length along.
        TLVU_TABLE(t, 3) = {TLVU_HEADER(Grouped, 0, nullptr),
                            {TLVU_GROUP_HEAD(7, Grouped, head, c.head_flags),
                             TLVU_FIELD(7, Grouped, member, TLVU_EF_GROUP | c.member_flags),
                             TLVU_FIELD(8, Grouped, after, 0), TLVU_END}};
        Grouped s{0x0102, 0x0A0B0C0D, 0x77, {}};
        const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
        ASSERT_EQ(TLV_RC_OK, r.rc);
        // The members are packed without the structure's padding, and entry 8 shows that encoding
        // goes on after the last member instead of giving the member a TLV of its own.
        EXPECT_EQ(tlv_array({tlv(7, c.value), tlv(8, {0x77})}), r.bytes);
        // The length cached in the head entry is the sum of its members, 2 + 4, without the TLV
        // header.
        EXPECT_EQ(6, t.entries[0].group_len);
    }
}

TEST_F(Encode, GroupValueStaysWithinTheCachedLength) {
    Grouped s{0x0102, 0x0A0B0C0D, 0, {}};
    {
        SCOPED_TRACE("declared length 0");
        TLVU_TABLE(t, 2) = {TLVU_HEADER(Grouped, 0, nullptr),
                            {TLVU_GROUP_HEAD(7, Grouped, head, TLVU_EF_ENDIAN),
                             TLVU_GROUP_MEMBER(7, Grouped, member), TLVU_END}};
        // A length already present in the head entry is taken as it is and not computed again, so
        // 0 yields a TLV with a header and no value.
        t.entries[0].group_len = 0;
        const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
        ASSERT_EQ(TLV_RC_OK, r.rc);
        EXPECT_EQ(tlv_array({tlv(7, {})}), r.bytes);
    }
    {
        SCOPED_TRACE("member grown after the length was cached");
        TLVU_TABLE(t, 2) = {TLVU_HEADER(Grouped, 0, nullptr),
                            {TLVU_GROUP_HEAD(7, Grouped, head, 0),
                             TLVU_GROUP_MEMBER(7, Grouped, member), TLVU_END}};
        // Asking for the size also computes and caches the group length: 4 for the count word plus
        // a TLV of 4 + 6.
        ASSERT_EQ(4 + 10, tlvu_table_size(TLVU_TABLE_PTR(t), &s));
        // The cached 6 now bounds the copy. The head takes 2 bytes, so 4 of the member's 64 are
        // still copied and the value ends there. Without that bound the copy would run past a
        // block sized for 6.
        t.entries[1].elem_sz = 64;
        const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
        ASSERT_EQ(TLV_RC_OK, r.rc);
        EXPECT_EQ(tlv_array({tlv(7, concat({host(s.head), host(s.member)}))}),
                  r.bytes);
    }
}

TEST_F(Encode, HeadFlagWithoutGroupFlagIsAPlainField) {
    static TLVU_TABLE(t, 2) = {TLVU_HEADER(Grouped, 0, nullptr),
                               {TLVU_FIELD(7, Grouped, head, TLVU_EF_GROUP_HEAD | TLVU_EF_ENDIAN),
                                TLVU_FIELD(8, Grouped, member, 0), TLVU_END}};
    Grouped s{0x0102, 0x0A0B0C0D, 0, {}};
    const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    EXPECT_EQ(tlv_array({tlv(7, {0x01, 0x02}), tlv(8, host(s.member))}), r.bytes);
    // No group length was computed or stored, which confirms that the head flag has no effect
    // without the group flag.
    EXPECT_EQ(-1, t.entries[0].group_len);
}

// ---- nested structures -------------------------------------------------------------------

struct In {
    uint8_t v;
};

struct Out {
    // Moves in to a nonzero offset. A nested encoding that started at the outer structure's
    // beginning would pick up this byte instead of the inner one.
    uint8_t pad;
    In in;
    In arr[2];
};

TEST_F(Encode, NestedArrayFollowsItsOwnTablesByteOrder) {
    for (const uint32_t outer_flags : {0u, uint32_t{TLVU_TF_HOST_ORDER}}) {
        for (const uint32_t inner_flags : {0u, uint32_t{TLVU_TF_HOST_ORDER}}) {
            const bool outer_net = outer_flags == 0, inner_net = inner_flags == 0;
            SCOPED_TRACE(testing::Message() << "outer " << (outer_net ? "network" : "host")
                                            << ", inner " << (inner_net ? "network" : "host"));
            TLVU_TABLE(inner, 1) = {TLVU_HEADER(In, inner_flags, nullptr),
                                    {TLVU_FIELD(1, In, v, 0), TLVU_END}};
            TLVU_TABLE(outer, 1) = {TLVU_HEADER(Out, outer_flags, nullptr),
                                    {TLVU_NESTED(9, Out, in, TLVU_TABLE_PTR(inner)), TLVU_END}};
            Out s{0x11, {0x55}, {}};
            const Encoded r = encode(TLVU_TABLE_PTR(outer), &s);
            ASSERT_EQ(TLV_RC_OK, r.rc);
            // The inner table sets the order of the inner count word and header, the outer table
            // that of the TLV around them. In a mixed pair both orders therefore occur in one
            // output.
            const Bytes nested = tlv_array({tlv(1, {0x55}, inner_net)}, inner_net);
            // 4 for the inner count word, 4 for the header and 1 for the value. This nine-byte
            // array is the complete value of the outer TLV.
            EXPECT_EQ(9u, nested.size());
            EXPECT_EQ(tlv_array({tlv(9, nested, outer_net)}, outer_net), r.bytes);
        }
    }
}

TEST_F(Encode, NestedArrayElementsAreEncodedOneByOne) {
    static TLVU_TABLE(inner, 1) = {TLVU_HEADER(In, 0, nullptr), {TLVU_FIELD(1, In, v, 0), TLVU_END}};
    static TLVU_TABLE(outer, 1) = {TLVU_HEADER(Out, 0, nullptr),
                                   {TLVU_NESTED_ARRAY(10, Out, arr, TLVU_TABLE_PTR(inner)),
                                    TLVU_END}};
    Out s{0, {0}, {{0xA1}, {0xA2}}};
    const Encoded r = encode(TLVU_TABLE_PTR(outer), &s);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    // Each element becomes a TLV of type 10 whose value is an array of its own with its own count
    // word; the elements are not gathered into one nested array.
    EXPECT_EQ(tlv_array({tlv(10, tlv_array({tlv(1, {0xA1})})), tlv(10, tlv_array({tlv(1, {0xA2})}))}),
              r.bytes);
    EXPECT_EQ(0, log().failed_asserts);
}

// ---- user-defined values ----------------------------------------------------------------

struct Blobs {
    Blob self;
    Blob elems[2];
};

TEST_F(Encode, UserDefinedValuesComeFromToTlvFnEvenWithASubTable) {
    // The sub-table would encode `data` as a TLV array of its own.
    static TLVU_TABLE(sub, 1) = {TLVU_HEADER(Blob, 0, nullptr),
                                 {TLVU_FIELD(1, Blob, data, 0), TLVU_END}};
    static TLVU_TABLE(t, 2) = {
        TLVU_HEADER(Blobs, 0, nullptr),
        {TLVU_ENTRY(3, 0, 0, TLVU_EF_USERDEF | TLVU_EF_ENDIAN, blob_to_tlv, nullptr, blob_length,
                    nullptr, 0, TLVU_TABLE_PTR(sub)),
         TLVU_ENTRY(4, TLVU_I32(sizeof(Blob)), TLVU_I32(offsetof(Blobs, elems)),
                    TLVU_EF_USERDEF | TLVU_EF_ARRAY, blob_to_tlv, nullptr, blob_length, nullptr,
                    TLVU_I32(sizeof(Blob) * 2), TLVU_TABLE_PTR(sub)),
         TLVU_END}};
    // The first array element has length 0. It still yields a TLV, with a header and no value, so
    // the number of TLVs follows the array and not the content.
    Blobs s{{2, {0xC1, 0xC2}}, {{0, {}}, {3, {0xD1, 0xD2, 0xD3}}}};
    const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    EXPECT_EQ(tlv_array({tlv(3, {0xC1, 0xC2}), tlv(4, {}), tlv(4, {0xD1, 0xD2, 0xD3})}), r.bytes);
    EXPECT_EQ(r.buf_len, r.used);
    // The callback gets the structure's address plus the entry's offset, and for an array one
    // address per element. Three calls for three values also show that sizing the buffer does not
    // call it.
    EXPECT_EQ((std::vector<void *>{&s, &s.elems[0], &s.elems[1]}), calls().sources);
    // The argument reflects the endian flag of the entry: 1 for entry 3, which has it, and 0 for
    // both elements of entry 4.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 0}), calls().endians);
}

TEST_F(Encode, UserDefinedEntryWithoutToTlvFnYieldsNothing) {
    static TLVU_TABLE(t, 2) = {
        TLVU_HEADER(Blobs, 0, nullptr),
        {TLVU_USERDEF(3, 0, nullptr, nullptr, nullptr),
         TLVU_ENTRY(4, TLVU_I32(sizeof(Blob)), TLVU_I32(offsetof(Blobs, elems)),
                    TLVU_EF_USERDEF | TLVU_EF_ARRAY, nullptr, nullptr, nullptr, nullptr,
                    TLVU_I32(sizeof(Blob) * 2), nullptr),
         TLVU_END}};
    Blobs s{};
    const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    // Without a to_tlv function the entry is skipped entirely: there is no bare header and the
    // count stays 0. The array entry behaves the same and does not fall back to copying its
    // elements.
    EXPECT_EQ(tlv_array({}), r.bytes);
}

TEST_F(Encode, ValueHandedOverIsReleasedOnceWithItsLengthAfterItsCopy) {
    calls().library_value = true;
    static TLVU_TABLE(t, 1) = {TLVU_HEADER(Blob, 0, nullptr),
                               {TLVU_USERDEF(3, 0, blob_to_tlv, nullptr, blob_length), TLVU_END}};
    Blob s{3, {0xE1, 0xE2, 0xE3}};
    const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    EXPECT_EQ(tlv_array({tlv(3, {0xE1, 0xE2, 0xE3})}), r.bytes);
    // The value block and the buffer; a second release or a wrong length
    // shows up in the fixture's checks.
    EXPECT_EQ(2, log().frees);
    const std::vector<std::string> &tr = log().traces;
    EXPECT_NE(tr.end(), std::find(tr.begin(), tr.end(),
                                  "tlvu_template_table_convert_struct_to_tlv: userdef entry[0] "
                                  "bytes[3]\n"));
}

TEST_F(Encode, FailingToTlvFnEndsTheEncodingWithItsStatus) {
    struct Pair {
        Blob blob;
        uint8_t first;
    };
    // The entries are encoded in table order, not in the order of the structure's members. first
    // is therefore written before the blob fails, although it lies behind it in memory.
    static TLVU_TABLE(t, 2) = {TLVU_HEADER(Pair, 0, nullptr),
                               {TLVU_FIELD(1, Pair, first, 0),
                                TLVU_USERDEF(3, 0, blob_to_tlv, nullptr, blob_length), TLVU_END}};
    Pair s{{2, {1, 2}}, 0x42};
    calls().status = 5;

    const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
    // The callback's status comes back unchanged, not mapped to one of the TLV_RC codes.
    EXPECT_EQ(5, r.rc);
    expect_library_buffer_released(r);
    // The block must still be live. This is an ASSERT because the tlvu_free that follows would
    // otherwise release a block that is already gone.
    ASSERT_EQ(1u, log().live.count(calls().handed_back)) << "the callback's block was released";
    tlvu_free(calls().handed_back, 4);

    GuardedBuffer g(32);
    int32_t used = -7;
    EXPECT_EQ(5, encode_into(g, 32, TLVU_TABLE_PTR(t), &s, 0, &used));
    EXPECT_EQ(tlv_array({tlv(1, {0x42})}), g.head(9));
    // 4 for the count word plus 4 + 1 for the first TLV. What was written before the failure stays
    // in the caller's buffer and is counted.
    EXPECT_EQ(9, used);
    ASSERT_EQ(1u, log().live.count(calls().handed_back)) << "the callback's block was released";
    tlvu_free(calls().handed_back, 4);
}

// ---- refusals and failures --------------------------------------------------------------

TEST_F(Encode, ValueLongerThan65531BytesIsRefusedWhole) {
    enum class Kind { plain, group, nested, userdef };
    struct Case {
        const char *what;
        Kind kind;
        int32_t length;
    };
    const Case cases[] = {
        {"plain 65531", Kind::plain, 65531},     {"plain 65532", Kind::plain, 65532},
        {"group 65531", Kind::group, 65531},     {"group 65532", Kind::group, 65532},
        {"nested 65531", Kind::nested, 65531},   {"nested 65532", Kind::nested, 65532},
        {"userdef 65531", Kind::userdef, 65531}, {"userdef 65532", Kind::userdef, 65532},
    };
    // The entries below read up to 65532 bytes from offset 0, so the source must really be that
    // long even though the table header names the one-byte In.
    std::vector<uint8_t> big(70000, 0x5A);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Needed by the userdef cases, whose value and length both come from the shared state.
        calls().big_length = c.length;
        // A nested value of `length` bytes: 4 + 4 + one plain value.
        TLVU_TABLE(sub, 1) = {TLVU_HEADER(In, 0, nullptr),
                              {TLVU_ENTRY(1, c.length - 8, 0, 0, nullptr, nullptr, nullptr,
                                          nullptr, 0, nullptr),
                               TLVU_END}};
        // Both slots start as end markers. A kind that needs one entry leaves the third as it is,
        // and the table simply ends earlier.
        tlvu_template_entry second = TLVU_END;
        tlvu_template_entry third = TLVU_END;
        switch (c.kind) {
        case Kind::plain:
            second = TLVU_ENTRY(2, c.length, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            break;
        case Kind::group:
            // The length is split over head and member, length - 4 and 4, so neither part exceeds
            // the limit by itself and the check has to look at the sum.
            second = TLVU_ENTRY(2, c.length - 4, 0, TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD, nullptr,
                                nullptr, nullptr, nullptr, 0, nullptr);
            third = TLVU_ENTRY(2, 4, 0, TLVU_EF_GROUP, nullptr, nullptr, nullptr, nullptr, 0,
                               nullptr);
            break;
        case Kind::nested:
            // The element size of 1 does not describe the value here; its length is that of the
            // array the sub-table produces.
            second = TLVU_ENTRY(2, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                TLVU_TABLE_PTR(sub));
            break;
        case Kind::userdef:
            second = TLVU_ENTRY(2, 0, 0, TLVU_EF_USERDEF, big_to_tlv, nullptr, big_length,
                                nullptr, 0, nullptr);
            break;
        }
        TLVU_TABLE(t, 3) = {TLVU_HEADER(In, 0, nullptr),
                            {TLVU_ENTRY(1, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
                             second, third, TLVU_END}};
        const bool fits = c.length <= 65531;

        const Encoded r = encode(TLVU_TABLE_PTR(t), big.data());
        if (fits) {
            ASSERT_EQ(TLV_RC_OK, r.rc);
            // Count word 4, first TLV 4 + 1, then the second header 4 and the value: 65544 at the
            // limit.
            EXPECT_EQ(4 + 5 + 4 + c.length, r.used);
            EXPECT_EQ(r.buf_len, r.used);
        } else {
            EXPECT_EQ(TLV_RC_ERROR, r.rc);
            expect_library_buffer_released(r);
        }

        // In a caller's buffer the TLV before stays and nothing follows it.
        GuardedBuffer g(70000);
        int32_t used = -7;
        const int32_t rc = encode_into(g, 70000, TLVU_TABLE_PTR(t), big.data(), 0, &used);
        if (fits) {
            EXPECT_EQ(TLV_RC_OK, rc);
            EXPECT_EQ(2u, net_count(g.data()));
        } else {
            EXPECT_EQ(TLV_RC_ERROR, rc);
            EXPECT_EQ(9, used);
            EXPECT_EQ(1u, net_count(g.data()));
            // Everything from offset 9 on keeps its fill, so the oversized TLV was refused before
            // its header was written, not cut short.
            EXPECT_EQ(Bytes(70000 - 9, GuardedBuffer::kFill), Bytes(g.data() + 9, g.data() + 70000));
        }
    }
}

TEST_F(Encode, ElementsBeyondInt32OffsetsAndSizesBeyond32BitsAreBadParameters) {
    struct Tiny {
        uint8_t b;
    };
    static TLVU_TABLE(empty, 0) = {TLVU_HEADER(Tiny, 0, nullptr), {TLVU_END}};
    // Element 1 of this nested array lies at INT32_MAX + 4; the empty
    // sub-table never reads its element.
    static TLVU_TABLE(far, 1) = {
        TLVU_HEADER(Tiny, 0, nullptr),
        {TLVU_ENTRY(9, 8, INT32_MAX - 4, TLVU_EF_ARRAY, nullptr, nullptr, nullptr, nullptr, 16,
                    TLVU_TABLE_PTR(empty)),
         TLVU_END}};
    // INT32_MAX elements of 65535 bytes.
    static TLVU_TABLE(many, 1) = {
        TLVU_HEADER(Tiny, 0, nullptr),
        {TLVU_ENTRY(5, 65535, 0, TLVU_EF_VAR_ARRAY, nullptr, nullptr, nullptr, fixed_count, 0,
                    nullptr),
         TLVU_END}};
    // Each element would take 65535 + 4 bytes, so the total is far beyond 32 bits. A product
    // computed in 32 bits would wrap and could pass for a small size.
    calls().count = INT32_MAX;
    Tiny s{};

    for (tlvu_template_table *t : {TLVU_TABLE_PTR(far), TLVU_TABLE_PTR(many)}) {
        const Encoded r = encode(t, &s);
        EXPECT_EQ(TLV_RC_BAD_PARAM, r.rc);
        EXPECT_TRUE(r.buf_null);
        EXPECT_EQ(0, r.buf_len);
    }
    // Both tables are refused while the size is being worked out, before the library allocates its
    // buffer.
    EXPECT_EQ(0, log().mallocs);

    // Into a caller's buffer the element that lies in reach is written.
    GuardedBuffer g(64);
    int32_t used = -7;
    EXPECT_EQ(TLV_RC_BAD_PARAM, encode_into(g, 64, TLVU_TABLE_PTR(far), &s, 0, &used));
    // Element 0 at INT32_MAX - 4 is still a valid offset and gives 4 + 4 + 4 bytes: the outer
    // count word, a header and the empty inner array. Element 1, 8 bytes further on, ends the
    // encoding.
    EXPECT_EQ(tlv_array({tlv(9, tlv_array({}))}), g.head(12));
    EXPECT_EQ(12, used);
}

TEST_F(Encode, AllocationFailuresReleaseEveryBlock) {
    static TLVU_TABLE(inner, 1) = {TLVU_HEADER(In, 0, nullptr), {TLVU_FIELD(1, In, v, 0), TLVU_END}};
    struct Both {
        In in;
        uint16_t head;
        uint32_t member;
    };
    // The lines expected when the buffer itself cannot be allocated, in the order they are logged.
    const std::vector<std::string> out_of_memory = {
        "tlvu_table_allocate_tlv: out of memory\n",
        "tlvu_template_table_convert_struct_to_tlv: ERR 0x1\n"};
    struct Case {
        const char *what;
        bool caller_buffer;
        // Which allocation fails, counted from 1 after the log is reset.
        int fail_at;
        // The two failures are reported differently: a missing buffer through error lines without
        // a failed assertion, a missing group block through a failed assertion without error
        // lines.
        bool printed;
        int failed_asserts;
    };
    // Allocations in order: the library's buffer, the packed group.  The
    // nested array is built in place, in the library's buffer or the
    // caller's, so only the group needs a block of its own.
    const Case cases[] = {
        {"the buffer", false, 1, true, 0},
        {"the packed group", false, 2, false, 1},
        {"the packed group under a caller's buffer", true, 1, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TLVU_TABLE(t, 3) = {TLVU_HEADER(Both, 0, nullptr),
                            {TLVU_NESTED(9, Both, in, TLVU_TABLE_PTR(inner)),
                             TLVU_GROUP_HEAD(7, Both, head, TLVU_EF_ENDIAN),
                             TLVU_GROUP_MEMBER(7, Both, member), TLVU_END}};
        log().reset();
        log().fail_malloc_at = c.fail_at;
        Both s{{1}, 2, 3};
        if (c.caller_buffer) {
            GuardedBuffer g(64);
            int32_t used = 0;
            EXPECT_EQ(TLV_RC_NO_MEMORY, encode_into(g, 64, TLVU_TABLE_PTR(t), &s, 0, &used));
        } else {
            const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
            EXPECT_EQ(TLV_RC_NO_MEMORY, r.rc);
            expect_library_buffer_released(r);
        }
        EXPECT_EQ(c.printed ? out_of_memory : std::vector<std::string>{}, log().errors);
        EXPECT_EQ(c.failed_asserts, log().failed_asserts);
        // In the second case the library's buffer already exists when the group's block fails, so
        // it has to be released on the way out.
        EXPECT_EQ(0u, log().live_blocks());
    }
    // Built in place or in a buffer of its own, the nested value's bytes
    // are the same.
    TLVU_TABLE(t, 3) = {TLVU_HEADER(Both, 0, nullptr),
                        {TLVU_NESTED(9, Both, in, TLVU_TABLE_PTR(inner)),
                         TLVU_GROUP_HEAD(7, Both, head, TLVU_EF_ENDIAN),
                         TLVU_GROUP_MEMBER(7, Both, member), TLVU_END}};
    Both s{{1}, 2, 3};
    const Encoded library = encode(TLVU_TABLE_PTR(t), &s);
    // Sized to the byte: 4 for the count word, 4 + 9 for the nested array and 4 + 6 for the group
    // make 27.
    GuardedBuffer g(static_cast<size_t>(library.buf_len));
    int32_t used = 0;
    ASSERT_EQ(TLV_RC_OK, encode_into(g, library.buf_len, TLVU_TABLE_PTR(t), &s, 0, &used));
    EXPECT_EQ(library.bytes, g.head(static_cast<size_t>(used)));
}

TEST_F(Encode, FailureDeepInsideNestedValuesReleasesEveryLevel) {
    struct Mid {
        Blob blob;
    };
    struct Top {
        uint8_t first;
        Mid mid;
    };
    static TLVU_TABLE(deep, 1) = {TLVU_HEADER(Blob, 0, nullptr),
                                  {TLVU_USERDEF(3, 0, blob_to_tlv, nullptr, blob_length), TLVU_END}};
    static TLVU_TABLE(mid, 1) = {TLVU_HEADER(Mid, 0, nullptr),
                                 {TLVU_NESTED(2, Mid, blob, TLVU_TABLE_PTR(deep)), TLVU_END}};
    static TLVU_TABLE(top, 2) = {TLVU_HEADER(Top, 0, nullptr),
                                 {TLVU_FIELD(1, Top, first, 0),
                                  TLVU_NESTED(9, Top, mid, TLVU_TABLE_PTR(mid)), TLVU_END}};
    Top s{7, {{1, {0xAB}}}};
    // The failure comes from the innermost table, so the status has to pass through two nested
    // encodings before it reaches the caller.
    calls().status = 5;
    const Encoded r = encode(TLVU_TABLE_PTR(top), &s);
    EXPECT_EQ(5, r.rc);
    expect_library_buffer_released(r);
    // The top buffer and the two nested arrays were released; only the
    // block the failing callback handed back is left, and it is the test's.
    ASSERT_EQ(1u, log().live.count(calls().handed_back));
    EXPECT_EQ(1u, log().live_blocks());
    tlvu_free(calls().handed_back, 4);
}

TEST_F(Encode, LengthFnDisagreeingWithToTlvFn) {
    struct Case {
        const char *what;
        // A null function here takes the place of blob_to_tlv or blob_length in the table entry,
        // so each can be left out by itself.
        tlvu_to_tlv_fn to_tlv;
        tlvu_length_fn length;
        int32_t delta;
        int32_t rc, buf_len, used;
    };
    // The value is 3 bytes long.
    const Case cases[] = {
        {"length_fn one short", blob_to_tlv, blob_length, -1, TLV_RC_ERROR, 0, 0},
        {"no length_fn", blob_to_tlv, nullptr, 0, TLV_RC_ERROR, 0, 0},
        {"length_fn two more", blob_to_tlv, blob_length, 2, TLV_RC_OK, 4 + 4 + 5, 4 + 4 + 3},
        {"no to_tlv_fn", nullptr, blob_length, 0, TLV_RC_OK, 4 + 4 + 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One byte short, the buffer has 4 + 4 + 2 bytes and the TLV lacks one. Two bytes more
        // gives 13 with 11 used. Without length_fn no room for the value is planned. Without
        // to_tlv_fn 11 bytes are reserved but the entry is skipped, so 4 are used.
        calls().length_delta = c.delta;
        TLVU_TABLE(t, 1) = {TLVU_HEADER(Blob, 0, nullptr),
                            {TLVU_USERDEF(3, 0, c.to_tlv, nullptr, c.length), TLVU_END}};
        Blob s{3, {1, 2, 3}};
        const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
        EXPECT_EQ(c.rc, r.rc);
        EXPECT_EQ(c.buf_len, r.buf_len);
        // The buffer is null exactly when the encoding fails. A surplus is no failure, and the
        // caller still gets the larger block.
        EXPECT_EQ(c.rc != TLV_RC_OK, r.buf_null);
        if (c.rc == TLV_RC_OK) {
            EXPECT_EQ(c.used, r.used);
            // The bytes the value did not fill stay zero.
            EXPECT_EQ(Bytes(static_cast<size_t>(c.buf_len - c.used), 0),
                      Bytes(r.bytes.begin() + c.used, r.bytes.end()));
        }
    }
}

TEST_F(Encode, NestedValueCarriesTheSurplusOfALongLengthFnAsZeros) {
    struct Holder {
        uint8_t first;
        Blob blob;
    };
    static TLVU_TABLE(sub, 1) = {TLVU_HEADER(Blob, 0, nullptr),
                                 {TLVU_USERDEF(3, 0, blob_to_tlv, nullptr, blob_length), TLVU_END}};
    static TLVU_TABLE(t, 1) = {TLVU_HEADER(Holder, 0, nullptr),
                               {TLVU_NESTED(9, Holder, blob, TLVU_TABLE_PTR(sub)), TLVU_END}};
    // blob_length now reports 5 for a value of 3 bytes, so the nested array is planned as 4 + 4 +
    // 5 = 13 bytes but filled with 11.
    calls().length_delta = 2;
    Holder s{0, {3, {1, 2, 3}}};
    const Encoded r = encode(TLVU_TABLE_PTR(t), &s);
    ASSERT_EQ(TLV_RC_OK, r.rc);
    // The nested TLV keeps its planned length of 13, with two zeros behind the inner array. The
    // inner count word says 1, so a reader that follows it stops before them.
    const Bytes nested = concat({tlv_array({tlv(3, {1, 2, 3})}), Bytes(2, 0)});
    EXPECT_EQ(tlv_array({tlv(9, nested)}), r.bytes);
    // Unlike a surplus at the top level, this one is part of a value and is counted as used: 4 + 4
    // + 13 = 21.
    EXPECT_EQ(r.buf_len, r.used);
    // The mismatch between planned and filled length is noted by one failed assertion, while the
    // result is still delivered.
    EXPECT_EQ(1, log().failed_asserts);
    const std::vector<std::string> &tr = log().traces;
    // The trace prints both lengths in hexadecimal: b is the 11 bytes filled, d the 13 bytes
    // planned.
    EXPECT_NE(tr.end(),
              std::find(tr.begin(), tr.end(),
                        "tlvu_template_table_convert_struct_to_tlv: entry[0] sub_bytes[b] "
                        "sub_len[d]\n"));
}

}  // namespace
}  // namespace test_encode
