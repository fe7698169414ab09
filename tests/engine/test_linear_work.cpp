// SPDX-License-Identifier: MIT
// A decode's work grows with its input alone, whatever the table's shape:
// the elements its walks visit, counted by the engine built for this test
// (TLV_COUNT_VISITS), stay within a few visits per element received for
// tables whose arrays lie far apart, tables of many arrays, nested tables
// with arrays, and a table of every 16-bit type.  Work is counted, not
// timed.  Each case runs the classic decode, the re-entrant form with the
// caller's counts, and a strict decode of each.
#include <gtest/gtest.h>
#include <tlv/template.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/runtime_table.hpp"
#include "support/wire.hpp"

namespace tlv::engine {
extern uint64_t element_visits;
}

namespace {

using tlvtest::Bytes;
using tlvtest::RuntimeTable;

// One element of entry i (type i + 1) with a u32 value.
Bytes element(int i, uint32_t v) {
    return tlvtest::tlv(static_cast<uint16_t>(i + 1), tlvtest::be32(v));
}

Bytes array_of(const std::vector<Bytes> &elements) {
    Bytes out = tlvtest::be32(static_cast<uint32_t>(elements.size()));
    for (const Bytes &e : elements) out.insert(out.end(), e.begin(), e.end());
    return out;
}

struct Shape {
    const char *name;
    std::unique_ptr<RuntimeTable> sub;  // the nested table, if any
    std::unique_ptr<RuntimeTable> table;
    Bytes wire;
    int64_t elements;  // TLVs at every level
    // Where the first value received for one array entry is stored, and
    // that value.
    int32_t probe_offset;
    uint32_t first;
    // A strict decode without the caller's counts needs a bit per entry:
    // too many for the space of a decode's counters in a table of every
    // type, and refused.
    bool strict_fits;
};

constexpr int kElements = 3000;

// The arrays at both ends of a table of 1100 entries (the first a fixed
// array, the last a variable one): one element of the first, the rest of
// the second.
Shape far_apart() {
    Shape s{"arrays far apart", nullptr, nullptr, {}, 0, 0, 0, true};
    const int e = 1100;
    s.table = std::make_unique<RuntimeTable>(4 * e + 4, e);
    for (int i = 1; i < e - 1; ++i) s.table->plain(i, 4, 4 * i);
    s.table->fixed_array(0, 0, 1);
    s.table->var_array(e - 1, 4 * e + 4);
    std::vector<Bytes> el{element(0, 7)};
    for (int k = 0; k < kElements; ++k) el.push_back(element(e - 1, 1000u + k));
    s.wire = array_of(el);
    s.elements = kElements + 1;
    s.probe_offset = 4 * e + 4;
    s.first = 1000;
    return s;
}

// 400 fixed arrays, every fourth of 1600 entries, their elements taking
// turns.
Shape many_arrays() {
    Shape s{"many arrays", nullptr, nullptr, {}, 0, 0, 0, true};
    const int e = 1600, per = kElements / 400 + 1;
    s.table = std::make_unique<RuntimeTable>(4 * per * e, e);
    for (int i = 0; i < e; ++i) {
        if (i % 4 == 0)
            s.table->fixed_array(i, 4 * per * i, per);
        else
            s.table->plain(i, 4, 4 * per * i);
    }
    std::vector<Bytes> el;
    for (int k = 0; k < kElements; ++k) el.push_back(element(4 * (k % 400), 1000u + k));
    s.wire = array_of(el);
    s.elements = kElements;
    s.probe_offset = 0;
    s.first = 1000;
    return s;
}

// An outer table of 700 entries with arrays at entries 0 and 698 and a
// nested structure last, whose table of 500 entries has its arrays at both
// ends: half the elements at each level.
Shape nested() {
    Shape s{"nested tables with arrays", nullptr, nullptr, {}, 0, 0, 0, true};
    const int inner = 500, outer = 700, half = kElements / 2;
    s.sub = std::make_unique<RuntimeTable>(4 * inner, inner);
    for (int i = 1; i < inner - 1; ++i) s.sub->plain(i, 4, 4 * i);
    s.sub->fixed_array(0, 0, 1);
    s.sub->var_array(inner - 1, 4 * inner);
    s.table = std::make_unique<RuntimeTable>(4 * (outer - 2) + 4 * half + 4 * inner, outer);
    for (int i = 1; i < outer - 2; ++i) s.table->plain(i, 4, 4 * i);
    s.table->fixed_array(0, 0, 1);
    s.table->fixed_array(outer - 2, 4 * (outer - 2), half);
    s.table->nested(outer - 1, 4 * (outer - 2) + 4 * half, *s.sub);
    std::vector<Bytes> in{element(0, 5)}, out{element(0, 6)};
    for (int k = 0; k < half; ++k) in.push_back(element(inner - 1, 5000u + k));
    for (int k = 0; k < half; ++k) out.push_back(element(outer - 2, 1000u + k));
    out.push_back(tlvtest::tlv(static_cast<uint16_t>(outer), array_of(in)));
    s.wire = array_of(out);
    s.elements = 2 * half + 3;
    s.probe_offset = 4 * (outer - 2);
    s.first = 1000;
    return s;
}

// Every type from 1 to 65535, a fixed array first and a variable array
// last: elements of the first, one of the last.
Shape every_type() {
    Shape s{"a table of every 16-bit type", nullptr, nullptr, {}, 0, 0, 0, true};
    const int e = 65535;
    s.table = std::make_unique<RuntimeTable>(4 * kElements + 4 * e, e);
    for (int i = 1; i < e - 1; ++i) s.table->plain(i, 4, 4 * kElements + 4 * i);
    s.table->fixed_array(0, 0, kElements);
    s.table->var_array(e - 1, 4 * kElements + 4 * e);
    std::vector<Bytes> el;
    for (int k = 0; k < kElements; ++k) el.push_back(element(0, 1000u + k));
    el.push_back(element(e - 1, 9));
    s.wire = array_of(el);
    s.elements = kElements + 1;
    s.probe_offset = 0;
    s.first = 1000;
    s.strict_fits = false;
    return s;
}

uint32_t u32_at(const void *p, int32_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(p) + offset, 4);
    return v;
}

// Every size pass and decode walks each element once; a nested array is
// walked by its outer level's size pass too.  Four visits per element
// leave room for that, and for nothing that grows with the input.
constexpr int64_t kVisitsPerElement = 4;

TEST(LinearWork, DecodingVisitsEachElementAFewTimesWhateverTheTableShape) {
    std::vector<Shape> shapes;
    shapes.push_back(far_apart());
    shapes.push_back(many_arrays());
    shapes.push_back(nested());
    shapes.push_back(every_type());
    for (Shape &s : shapes) {
        SCOPED_TRACE(s.name);
        const bool small = s.table->entries() < 4096;  // the check is quadratic in a table's size
        int32_t bad = -1;
        if (small) {
            EXPECT_EQ(TLV_RC_OK, tlvu_table_check(s.table->get(), &bad)) << bad;
        }
        const auto alloc = static_cast<int32_t>(s.wire.size());
        std::vector<int32_t> counts(static_cast<size_t>(s.table->entries()));
        for (const bool reentrant : {false, true})
        for (const uint32_t flags : {0u, uint32_t{TLVU_CF_STRICT}}) {
            SCOPED_TRACE(std::string(reentrant ? "re-entrant" : "classic") +
                         (flags != 0 ? ", strict" : ""));
            tlv::engine::element_visits = 0;
            void *p = nullptr;
            const int32_t rc =
                reentrant ? tlvu_table_convert_tlv_to_struct_r(&p, s.wire.data(), alloc,
                                                               s.table->get(), flags,
                                                               counts.data())
                          : tlvu_table_convert_tlv_to_struct(&p, s.wire.data(), alloc,
                                                             s.table->get(), flags);
            const uint64_t visits = tlv::engine::element_visits;
            EXPECT_LE(visits, static_cast<uint64_t>(kVisitsPerElement * s.elements))
                << visits << " visits for " << s.elements << " elements";
            if (flags != 0 && !reentrant && !s.strict_fits) {
                EXPECT_EQ(TLV_RC_ERROR, rc);
                EXPECT_EQ(nullptr, p);
                continue;
            }
            ASSERT_EQ(TLV_RC_OK, rc);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(s.first, u32_at(p, s.probe_offset));
            int32_t size = 0;
            ASSERT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(
                                     &size, s.wire.data(), static_cast<uint32_t>(alloc),
                                     s.table->get()));
            tlvu_free(p, static_cast<uint32_t>(size));
        }
    }
}

}  // namespace
