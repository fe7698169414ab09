// SPDX-License-Identifier: MIT
// Bounded fixed arrays (TLVU_EF_COUNTED): encoding and sizing send the
// elements the count word before the field says and refuse a count they
// cannot send, every decoding call sets the word at every level, and the
// table check refuses the flag where no count word can be.
#include <tlv/template.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/hook_recorder.hpp"

namespace test_counted_arrays {
namespace {

using tlvtest::Bytes;

// Both members travel as 2-byte values, so one point is a nested array of 16 bytes: a count word
// of 4, then two TLVs of 4 + 2 bytes each. That is the length 16 written out in wire_of.
struct point {
    uint16_t x, y;
};

// Each count is the int32_t that directly precedes its array, and the member order must stay so:
// TLVU_EF_COUNTED finds the count by position, four bytes before the array's offset. Moving a
// member between npts and pts would make the library read and write that member as the count.
struct bounded {
    uint32_t id;
    int32_t n;  // of samples
    uint16_t samples[4];
    int32_t npts;  // of pts
    point pts[2];
};

struct outer {
    uint32_t tag;
    bounded inner;
};

TLVU_TABLE(point_table, 2) = {TLVU_HEADER(point, 0, NULL),
                              {TLVU_ENDIAN_FIELD(1, point, x), TLVU_ENDIAN_FIELD(2, point, y), TLVU_END}};

// The entry order matters to the tests: samples is entry 1 with type 2 and pts is entry 2 with
// type 3, the numbers that the expected error messages spell out.
// TheCheckRefusesTheFlagWhereNoCountCanBe also alters entry 1 of a copy.
TLVU_TABLE(bounded_table, 3) = {
    TLVU_HEADER(bounded, 0, NULL),
    {TLVU_ENDIAN_FIELD(1, bounded, id), TLVU_COUNTED_ARRAY(2, bounded, samples, TLVU_EF_ENDIAN),
     TLVU_COUNTED_NESTED_ARRAY(3, bounded, pts, TLVU_TABLE_PTR(point_table)), TLVU_END}};

TLVU_TABLE(outer_table, 2) = {
    TLVU_HEADER(outer, 0, NULL),
    {TLVU_ENDIAN_FIELD(1, outer, tag), TLVU_NESTED(2, outer, inner, TLVU_TABLE_PTR(bounded_table)),
     TLVU_END}};

// The same structure with plain fixed arrays: all their elements travel.
TLVU_TABLE(unbounded_table, 3) = {
    TLVU_HEADER(bounded, 0, NULL),
    {TLVU_ENDIAN_FIELD(1, bounded, id), TLVU_ARRAY(2, bounded, samples, TLVU_EF_ENDIAN),
     TLVU_NESTED_ARRAY(3, bounded, pts, TLVU_TABLE_PTR(point_table)), TLVU_END}};

// T is deduced, so one helper serves bounded_table as well as any other table declared with
// TLVU_TABLE. The pointer refers to the argument itself, hence the non-const reference.
template <class T>
tlvu_template_table *table(T &t) {
    return TLVU_TABLE_PTR(t);
}

// All four samples and both points are filled whatever the counts say. An encoder that ignored a
// count would therefore send recognisable extra values, and a count such as 5 or -1 can be stored
// without this function writing outside the arrays.
bounded sample(int32_t n, int32_t npts) {
    bounded b{};
    b.id = 7;
    b.n = n;
    for (uint16_t k = 0; k < 4; ++k) b.samples[k] = static_cast<uint16_t>(10 + k);
    b.npts = npts;
    b.pts[0] = point{1, 2};
    b.pts[1] = point{3, 4};
    return b;
}

void add(Bytes &to, const Bytes &bytes) {
    for (uint8_t b : bytes) to.push_back(b);
}

// The bytes of `b` with n samples and npts points: id, then the elements.
Bytes wire_of(int32_t n, int32_t npts) {
    // The count word covers the id TLV plus one TLV per element: sample(2, 1) gives 1 + 2 + 1 = 4.
    // The sizes add up to 12 + 6 * n + 20 * npts bytes, so two samples and one point take 12 + 12
    // + 20 = 44.
    Bytes out{0, 0, 0, static_cast<uint8_t>(1 + n + npts), 0, 1, 0, 4, 0, 0, 0, 7};
    for (int32_t k = 0; k < n; ++k) add(out, {0, 2, 0, 2, 0, static_cast<uint8_t>(10 + k)});
    const uint8_t xy[2][2] = {{1, 2}, {3, 4}};
    for (int32_t k = 0; k < npts; ++k)
        add(out, {0, 3, 0, 16, 0, 0, 0, 2, 0, 1, 0, 2, 0, xy[k][0], 0, 2, 0, 2, 0, xy[k][1]});
    return out;
}

class CountedArrays : public tlvtest::EngineTest {};

TEST_F(CountedArrays, EncodingSendsTheCountedElements) {
    // The shapes cover both arrays empty, both full, and partly filled ones. An empty array
    // contributes no TLV at all, so {0, 0} leaves just the 12 bytes of the count word and id.
    const struct {
        int32_t n, npts;
    } cases[] = {{0, 0}, {1, 0}, {4, 2}, {2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " samples, " + std::to_string(c.npts) + " points");
        bounded b = sample(c.n, c.npts);
        const Bytes want = wire_of(c.n, c.npts);
        EXPECT_EQ(tlvu_table_size(table(bounded_table), &b), static_cast<int32_t>(want.size()));

        void *buf = nullptr;
        int32_t len = 0, used = 0;
        // With a null buffer pointer the library allocates. It returns the block's length in len
        // and the bytes written in used; the comparison goes by used, while the release below must
        // be given len.
        ASSERT_EQ(tlvu_table_convert_struct_to_tlv(&buf, &len, table(bounded_table), &b, 0, &used, 0),
                  TLV_RC_OK);
        EXPECT_EQ(Bytes(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + used), want);
        tlvu_free(buf, static_cast<uint32_t>(len));

        // The caller's buffer has exactly the size expected on the wire, so the encoder has to
        // manage with what tlvu_table_size reported. Any allowance for the elements beyond the
        // counts would not fit here.
        Bytes mine(want.size());
        void *into = mine.data();
        len = static_cast<int32_t>(mine.size());
        ASSERT_EQ(tlvu_table_convert_struct_to_tlv(&into, &len, table(bounded_table), &b, 0, &used,
                                                   TLVU_CF_CALLER_MEM),
                  TLV_RC_OK);
        EXPECT_EQ(mine, want);
    }
    // Without a structure to read, the size is the most the arrays send.
    EXPECT_EQ(tlvu_table_size(table(bounded_table), nullptr), static_cast<int32_t>(wire_of(4, 2).size()));
}

TEST_F(CountedArrays, ACountOutsideTheArrayIsRefused) {
    // Each row has one bad count, just outside the range or at the far negative end. In the npts
    // rows n is 0, so the samples entry passes and sends nothing, and the refusal comes from entry
    // 2 with the same 12 bytes written before it.
    const struct {
        int32_t n, npts;
        const char *message;
    } cases[] = {
        {-1, 0, "tlvu_table_convert_struct_to_tlv_array: entry[1] type[2]: count -1 outside 0 to 4\n"},
        {5, 0, "tlvu_table_convert_struct_to_tlv_array: entry[1] type[2]: count 5 outside 0 to 4\n"},
        {0, 3, "tlvu_table_convert_struct_to_tlv_array: entry[2] type[3]: count 3 outside 0 to 2\n"},
        {0, INT32_MIN, "tlvu_table_convert_struct_to_tlv_array: entry[2] type[3]: count -2147483648 "
                       "outside 0 to 2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        bounded b = sample(c.n, c.npts);
        // The log is emptied before each call whose message is compared, because error_text is
        // matched as a whole. The message left by the sizing call would otherwise be joined to
        // that of the encoding call.
        log().reset();
        EXPECT_EQ(tlvu_table_size(table(bounded_table), &b), -1);

        // A library buffer: refused by its sizing, nothing allocated.
        log().reset();
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        EXPECT_EQ(tlvu_table_convert_struct_to_tlv(&buf, &len, table(bounded_table), &b, 0, &used, 0),
                  TLV_RC_ERROR);
        EXPECT_EQ(buf, nullptr);
        EXPECT_EQ(log().mallocs, 0);
        EXPECT_EQ(log().error_text(), c.message);

        // A caller's buffer: no element of the array is written.
        log().reset();
        // 200 bytes exceed the 76 of a full structure, so lack of room cannot be the cause of the
        // refusal. The 0xee fill shows where writing stopped: byte 12 would be the first byte of
        // the refused array's first TLV.
        Bytes mine(200, 0xee);
        void *into = mine.data();
        len = static_cast<int32_t>(mine.size());
        EXPECT_EQ(tlvu_table_convert_struct_to_tlv(&into, &len, table(bounded_table), &b, 0, &used,
                                                   TLVU_CF_CALLER_MEM),
                  TLV_RC_ERROR);
        EXPECT_EQ(used, 12);  // the count word and id
        EXPECT_EQ(mine[12], 0xee);
        EXPECT_EQ(log().error_text(), c.message);

        // Inside a nested value: refused the same way.
        outer o{};
        o.inner = b;
        buf = nullptr;
        len = 0;
        EXPECT_EQ(tlvu_table_convert_struct_to_tlv(&buf, &len, TLVU_TABLE_PTR(outer_table), &o, 0, &used, 0),
                  TLV_RC_ERROR);
        EXPECT_EQ(buf, nullptr);
    }
}

// Every decoding call, into memory that holds stale bytes where it may.
using Decode = std::function<int32_t(void **, const Bytes &, tlvu_template_table *)>;

// This wrapper and the four after it share one convention: a null *s asks for library memory,
// anything else is the caller's structure and needs TLVU_CF_CALLER_MEM. Deriving the flag from the
// pointer keeps the two in agreement.
int32_t classic(void **s, const Bytes &a, tlvu_template_table *t) {
    return tlvu_table_convert_tlv_to_struct(s, a.data(), static_cast<int32_t>(a.size()), t,
                                            *s != nullptr ? TLVU_CF_CALLER_MEM : 0);
}
int32_t reentrant(void **s, const Bytes &a, tlvu_template_table *t) {
    return tlvu_table_convert_tlv_to_struct_r(s, a.data(), static_cast<int32_t>(a.size()), t,
                                              *s != nullptr ? TLVU_CF_CALLER_MEM : 0, nullptr);
}
int32_t bounded_call(void **s, const Bytes &a, tlvu_template_table *t) {
    return tlvu_table_convert_tlv_to_struct_bounded(s, a.data(), static_cast<int32_t>(a.size()), t,
                                                    *s != nullptr ? TLVU_CF_CALLER_MEM : 0, nullptr, 4096);
}
// This call adds TLVU_CF_STRICT, so the arrays built by the test must also satisfy the strict
// decoder. The report is required as an argument but its contents are not examined.
int32_t reported(void **s, const Bytes &a, tlvu_template_table *t) {
    tlvu_decode_report report;
    return tlvu_table_convert_tlv_to_struct_report(s, a.data(), static_cast<int32_t>(a.size()), t,
                                                   TLVU_CF_STRICT | (*s != nullptr ? TLVU_CF_CALLER_MEM : 0),
                                                   nullptr, -1, &report);
}
// The prepared table is released before returning, on success and on a failed decode alike. The
// decoded structure is read by the test after that, so it must not depend on the prepared table.
int32_t prepared(void **s, const Bytes &a, tlvu_template_table *t) {
    tlvu_prepared_table *p = nullptr;
    if (tlvu_table_prepare(t, &p) != TLV_RC_OK) return -1;
    const int32_t rc = tlvu_prepared_convert_tlv_to_struct_r(s, a.data(), static_cast<int32_t>(a.size()), p,
                                                             *s != nullptr ? TLVU_CF_CALLER_MEM : 0, nullptr, -1);
    tlvu_prepared_table_free(p);
    return rc;
}

TEST_F(CountedArrays, DecodingSetsTheCountsAtEveryLevel) {
    const struct {
        const char *name;
        Decode decode;
    } calls[] = {{"classic", classic}, {"_r", reentrant}, {"_bounded", bounded_call},
                 {"_report", reported}, {"prepared", prepared}};
    for (const auto &call : calls) {
        // Shapes with a zero are the telling ones: no TLV of that array arrives, yet its count
        // must be set to 0. A decoder that wrote the count only on storing an element would leave
        // the stale 0x7f7f7f7f behind.
        for (const auto &shape : {std::pair<int32_t, int32_t>{1, 0}, {0, 2}, {4, 1}}) {
            SCOPED_TRACE(std::string(call.name) + ", " + std::to_string(shape.first) + " samples");
            const Bytes inner = wire_of(shape.first, shape.second);
            // The top level, in the caller's memory full of stale counts.
            bounded mine;
            std::memset(&mine, 0x7f, sizeof mine);
            void *into = &mine;
            ASSERT_EQ(call.decode(&into, inner, table(bounded_table)), TLV_RC_OK);
            EXPECT_EQ(mine.n, shape.first);
            EXPECT_EQ(mine.npts, shape.second);
            // Without this guard the index would be -1 for an empty array. Otherwise the last
            // counted element is checked: four samples end with 10 + 4 - 1 = 13.
            if (shape.first > 0) {
                EXPECT_EQ(mine.samples[shape.first - 1], 10 + shape.first - 1);
            }

            // One level down, in library memory.
            Bytes nested{0, 0, 0, 2, 0, 1, 0, 4, 0, 0, 0, 9, 0, 2, 0, static_cast<uint8_t>(inner.size())};
            add(nested, inner);
            void *got = nullptr;
            ASSERT_EQ(call.decode(&got, nested, TLVU_TABLE_PTR(outer_table)), TLV_RC_OK);
            EXPECT_EQ(static_cast<outer *>(got)->inner.n, shape.first);
            EXPECT_EQ(static_cast<outer *>(got)->inner.npts, shape.second);
            // None of these tables has a variable array, so the library's block is as long as the
            // structure and sizeof(outer) is the right size to release.
            tlvu_free(got, sizeof(outer));

            // Single-field access decodes the nested structure the same way.
            bounded field;
            std::memset(&field, 0x7f, sizeof field);
            ASSERT_EQ(tlvu_get_field(&field, nested.data(), static_cast<int32_t>(nested.size()), 2, 0,
                                     TLVU_TABLE_PTR(outer_table)),
                      TLV_RC_OK);
            EXPECT_EQ(field.n, shape.first);
            EXPECT_EQ(field.npts, shape.second);
        }
    }
}

TEST_F(CountedArrays, ArraysWithoutTheFlagSendAllTheirElements) {
    // The counts 1 and 0 are there to be ignored: without the flag they are ordinary memory to the
    // library, and the output equals wire_of(4, 2).
    bounded b = sample(1, 0);
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    ASSERT_EQ(tlvu_table_convert_struct_to_tlv(&buf, &len, table(unbounded_table), &b, 0, &used, 0), TLV_RC_OK);
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + used), wire_of(4, 2));
    // ... and decoding leaves the words before them alone.
    bounded back;
    std::memset(&back, 0x7f, sizeof back);
    void *into = &back;
    ASSERT_EQ(tlvu_table_convert_tlv_to_struct(&into, buf, used, table(unbounded_table), TLVU_CF_CALLER_MEM),
              TLV_RC_OK);
    EXPECT_EQ(back.n, 0x7f7f7f7f);
    EXPECT_EQ(back.npts, 0x7f7f7f7f);
    tlvu_free(buf, static_cast<uint32_t>(len));
}

TEST_F(CountedArrays, TheCheckRefusesTheFlagWhereNoCountCanBe) {
    // The count would lie at offset - 4. Offset 8 puts it at 4, which is accepted; offset 0 would
    // put it at -4, before the structure, and offset 6 at 2, which is not aligned for an int32_t.
    // A null rule marks the row that must pass.
    const struct {
        const char *name;
        uint32_t flags;
        int32_t offset;
        const char *rule;
    } cases[] = {
        {"a plain field", TLVU_EF_COUNTED, 8, "TLVU_EF_COUNTED without TLVU_EF_ARRAY"},
        {"a variable array too", TLVU_EF_COUNTED | TLVU_EF_ARRAY | TLVU_EF_VAR_ARRAY, 8,
         "TLVU_EF_COUNTED without TLVU_EF_ARRAY or with TLVU_EF_VAR_ARRAY"},
        {"no room before it", TLVU_EF_COUNTED | TLVU_EF_ARRAY, 0, "at offset 0: no aligned int32_t count"},
        {"a misaligned count", TLVU_EF_COUNTED | TLVU_EF_ARRAY, 6, "at offset 6: no aligned int32_t count"},
        {"well placed", TLVU_EF_COUNTED | TLVU_EF_ARRAY, 8, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The entry is changed in a copy, since bounded_table is shared by the other tests. The
        // array_size of 8 gives room for four 2-byte samples, so the flags and the offset are what
        // each row varies.
        decltype(bounded_table) t = bounded_table;
        tlvu_template_entry &e = t.entries[1];
        e.flags = c.flags | TLVU_EF_ENDIAN;
        e.offset = c.offset;
        e.array_size = 8;
        log().reset();
        // The start value -2 is no entry index, so finding 1 afterwards proves that the check
        // itself stored the index of the altered entry.
        int32_t bad = -2;
        EXPECT_EQ(tlvu_table_check(TLVU_TABLE_PTR(t), &bad), c.rule == nullptr ? TLV_RC_OK : TLV_RC_BAD_PARAM);
        if (c.rule != nullptr) {
            EXPECT_EQ(bad, 1);
            EXPECT_NE(log().error_text().find(c.rule), std::string::npos) << log().error_text();
        }
    }
}

}  // namespace
}  // namespace test_counted_arrays
