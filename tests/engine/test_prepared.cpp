// SPDX-License-Identifier: MIT
// Prepared tables (tlvu_table_prepare): every prepared call stores,
// returns, prints and allocates what its re-entrant counterpart on the bare
// table does, on a table of cases (nested tables, a recursive structure,
// groups, arrays, a table of 4096 entries and one of every 16-bit type);
// preparing allocates one block through tlvu_malloc and releases every
// block after a failure; the prepared calls write nothing into the tables.
#include <tlv/template.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/hook_recorder.hpp"
#include "support/recursive_chain.hpp"
#include "support/runtime_table.hpp"
#include "support/wire.hpp"

namespace test_prepared {
namespace {

using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::Bytes;
using tlvtest::RuntimeTable;
using tlvtest::tlv;

// Nested inside Message and described by its own table, point_table, whose types 1 and 2 are
// numbered independently of the outer message's types.
struct Point {
    uint16_t x;
    uint16_t y;
};

// The members cover the entry kinds that the macros below describe: plain field, fixed array,
// group, nested structure, string and variable array. items must stay last, because elements after
// the first are stored past the declared end of the structure.
struct Message {
    uint32_t id;
    uint16_t samples[2];
    uint8_t flag;
    uint16_t mask;
    Point where;
    char name[6];
    uint32_t items[1];  // variable array, the last member
};

// Values run on from kId, so kSamples is 2, kStatus 3, kWhere 4, kName 5 and kItems 6. The probes
// and the 65536 + kId lookup rely on them being small and contiguous with no entry at 65535.
enum : uint16_t { kId = 1, kSamples, kStatus, kWhere, kName, kItems };

// Must be defined before message_table, whose kWhere entry takes its address.
TLVU_TABLE_OF(point_table, TLVU_HEADER(Point, 0, nullptr), TLVU_ENDIAN_FIELD(1, Point, x),
              TLVU_ENDIAN_FIELD(2, Point, y));

// The order of entries matters to the tests: kStatus has its group head third, so
// tlvu_prepared_find_entry must answer index 2 for it. The head and its member share one type, as
// one TLV carries both flag and mask.
TLVU_TABLE_OF(message_table, TLVU_HEADER(Message, 0, nullptr),
              TLVU_ENDIAN_FIELD(kId, Message, id),
              TLVU_ARRAY(kSamples, Message, samples, TLVU_EF_ENDIAN),
              TLVU_GROUP_HEAD(kStatus, Message, flag, TLVU_EF_ENDIAN),
              TLVU_GROUP_MEMBER(kStatus, Message, mask),
              TLVU_NESTED(kWhere, Message, where, TLVU_TABLE_PTR(point_table)),
              TLVU_STRING_FIELD(kName, Message, name),
              TLVU_VAR_ARRAY(kItems, Message, items, TLVU_EF_ENDIAN, nullptr));

tlvu_template_table *message() { return TLVU_TABLE_PTR(message_table); }

// The whole array is 75 bytes: a 4-byte count, then TLVs of 8, 6, 6, 7, 14, 6, 8, 8 and 8 bytes.
// The kStatus value {9, 0, 3} is one byte for flag (9) and two big-endian bytes for mask (3). The
// nested point carries x only, and three items exceed the one declared, so the decoded structure
// has to grow.
Bytes message_bytes() {
    return array_of({tlv(kId, be32(7)), tlv(kSamples, be16(1)), tlv(kSamples, be16(2)),
                     tlv(kStatus, {9, 0, 3}), tlv(kWhere, array_of({tlv(1, be16(4))})),
                     tlv(kName, {'a', 'b'}), tlv(kItems, be32(10)), tlv(kItems, be32(11)),
                     tlv(kItems, be32(12))});
}

// One u32 element of entry i (type i + 1).
Bytes element(int i, uint32_t v) { return tlv(static_cast<uint16_t>(i + 1), be32(v)); }

// Takes a vector, so that arrays built in a loop can be encoded; the count in front comes from the
// vector's size. An empty vector gives just the four zero bytes of a zero count.
Bytes array_from(const std::vector<Bytes> &elements) {
    Bytes out = be32(static_cast<uint32_t>(elements.size()));
    for (const Bytes &e : elements) out.insert(out.end(), e.begin(), e.end());
    return out;
}

// A table of `e` entries: a fixed array first, u32 fields, a structure of
// `sub` (two fields and a fixed array) nested before the last entry and a
// variable array last.
struct Large {
    // The nested entry in table refers to sub, so sub has to live as long. Members are destroyed
    // in reverse order, table first, and moving a Large moves only the pointers, leaving both
    // tables at their addresses.
    std::unique_ptr<RuntimeTable> sub, table;
};

// Layout in bytes: 16 u32 elements at 0 to 63, field i at 64 + 4 * i, the nested structure at
// fields, the variable array right after it. For e = 4096, fields is 16448, the nested structure
// ends at 16464, and that is both the fixed size and the offset of the variable array. The offsets
// must not overlap, or one entry's value would hide another's in the comparison.
Large large_table(int e) {
    Large l;
    l.sub = std::make_unique<RuntimeTable>(16, 3);
    l.sub->plain(0, 4, 0);
    l.sub->plain(1, 4, 4);
    l.sub->fixed_array(2, 8, 2);
    const int32_t fields = 4 * 16 + 4 * e;
    l.table = std::make_unique<RuntimeTable>(fields + 16, e);
    l.table->fixed_array(0, 0, 16);
    // Stops before e - 2, since the last two entries are the nested structure and the variable
    // array set below.
    for (int i = 1; i < e - 2; ++i) l.table->plain(i, 4, 4 * 16 + 4 * i);
    l.table->nested(e - 2, fields, *l.sub);
    l.table->var_array(e - 1, fields + 16);
    return l;
}

// Gives 18 top-level elements for both sizes in use: 5 for the fixed array of 16, 7 plain fields,
// the nested structure, 4 for the variable array and one unmapped. It has to be called with the
// same e as large_table, since types are derived from entry positions.
Bytes large_bytes(int e) {
    std::vector<Bytes> el;
    for (int k = 0; k < 5; ++k) el.push_back(element(0, 100u + k));
    // Samples fields across the whole table rather than filling it. For e = 4096 the step is 585
    // and i takes 1, 586, 1171, 1756, 2341, 2926 and 3511; for e = 65535 the step is 9362, again
    // seven fields.
    for (int i = 1; i < e - 2; i += e / 7) el.push_back(element(i, 1000u + i));
    // Type e - 1 belongs to entry e - 2, the nested structure. Its own array fills field 0 and
    // both slots of the array at entry 2, and leaves field 1 out.
    el.push_back(tlv(static_cast<uint16_t>(e - 1),
                     array_from({element(0, 1), element(2, 2), element(2, 3)})));
    for (int k = 0; k < 4; ++k) el.push_back(element(e - 1, 500u + k));
    el.push_back(tlv(0, be32(1)));  // no entry maps type 0
    return array_from(el);
}

// What one call left behind.
struct Outcome {
    // The defaults stand for a call that did nothing, so whatever a lambda does not record
    // compares equal on both sides.
    int32_t rc = 0;
    Bytes memory;
    // Holds more than per-entry counts: callers also append statuses, sizes and iterator positions
    // here, in a fixed order, so that one comparison covers them all.
    std::vector<int32_t> counts;
    std::vector<std::string> errors;
    // The number of allocations made by the observed calls, so a prepared call that allocated once
    // more than the bare one would differ even if it released the block.
    int mallocs = 0;
    int failed_asserts = 0;

    bool operator==(const Outcome &o) const {
        return rc == o.rc && memory == o.memory && counts == o.counts && errors == o.errors &&
               mallocs == o.mallocs && failed_asserts == o.failed_asserts;
    }
};

// Runs one call and adds what the hooks saw to the Outcome that the call itself fills. The hook
// counters run on through the test, so mallocs and failed asserts are taken as differences, while
// the error list is simply emptied first. Calls to observe must not be nested, because the inner
// one would clear the outer one's messages.
template <class Call>
Outcome observe(Call call) {
    tlvtest::hooks().errors.clear();
    const int mallocs = tlvtest::hooks().mallocs, asserts = tlvtest::hooks().failed_asserts;
    Outcome o;
    call(o);
    o.errors = tlvtest::hooks().errors;
    o.mallocs = tlvtest::hooks().mallocs - mallocs;
    o.failed_asserts = tlvtest::hooks().failed_asserts - asserts;
    return o;
}

// Entries lie directly behind the header in one block, so the first is found one header past t.
// This holds for the tables built by the macros and for those of RuntimeTable alike.
const tlvu_template_entry *entries_of(const tlvu_template_table *t) {
    return reinterpret_cast<const tlvu_template_entry *>(t + 1);
}

// The end is marked by an entry whose elem_sz is -1, which is not counted. A table without that
// mark would be read past its end.
int entry_count(const tlvu_template_table *t) {
    int n = 0;
    while (entries_of(t)[n].elem_sz != -1) ++n;
    return n;
}

// The decode of one array, bare and prepared, into library and caller
// memory, with and without counts.
void same_decodes(const tlvu_template_table *t, const tlvu_prepared_table *p, const Bytes &wire,
                  int32_t alloc, uint32_t flags) {
    // The caller's counts need one slot for each entry, so the array is sized from the table and
    // not from the wire.
    const int n = entry_count(t);
    for (const bool library : {true, false})
        for (const bool with_counts : {false, true}) {
            SCOPED_TRACE(std::string(library ? "library memory" : "caller memory") +
                         (with_counts ? ", counts" : ""));
            auto decode = [&](bool prepared) {
                return observe([&](Outcome &o) {
                    int32_t size = 0;
                    const int32_t size_rc =
                        prepared ? tlvu_prepared_get_struct_size_from_tlv(
                                       &size, wire.data(), static_cast<uint32_t>(alloc), p)
                                 : tlvu_table_get_struct_size_from_tlv(
                                       &size, wire.data(), static_cast<uint32_t>(alloc),
                                       const_cast<tlvu_template_table *>(t));
                    // The size pass is recorded before the decode, so its status and result are
                    // compared too, even where the decode fails.
                    o.counts.push_back(size_rc);
                    o.counts.push_back(size);
                    // The buffer holds at least the fixed structure even when the size pass fails
                    // and leaves size at 0. The 64 extra bytes and the 0xA5 fill make a store
                    // outside the structure, or a byte that only one side writes, show up in the
                    // comparison.
                    Bytes caller(static_cast<size_t>(std::max(size, t->struct_size)) + 64, 0xA5);
                    void *s = library ? nullptr : caller.data();
                    // The value -7 makes an entry whose count was left alone differ from one that
                    // was set to 0.
                    std::vector<int32_t> counts(static_cast<size_t>(n), -7);
                    int32_t *c = with_counts ? counts.data() : nullptr;
                    const uint32_t f = flags | (library ? 0u : TLVU_CF_CALLER_MEM);
                    // The prepared call takes a bound on the structure as its last argument; -1
                    // sets none, which matches the bare call, where there is no such parameter.
                    o.rc = prepared
                               ? tlvu_prepared_convert_tlv_to_struct_r(&s, wire.data(), alloc, p,
                                                                       f, c, -1)
                               : tlvu_table_convert_tlv_to_struct_r(&s, wire.data(), alloc, t, f,
                                                                    c);
                    // A decode into library memory returns only a pointer, so the size pass
                    // supplies the length for both the copy and tlvu_free. When no structure was
                    // handed out, the untouched caller buffer is recorded instead and is the same
                    // on both sides.
                    if (library && s != nullptr) {
                        const auto *b = static_cast<const uint8_t *>(s);
                        o.memory.assign(b, b + size);
                        tlvu_free(s, static_cast<uint32_t>(size));
                    } else {
                        o.memory = caller;
                    }
                    if (with_counts) o.counts.insert(o.counts.end(), counts.begin(), counts.end());
                });
            };
            const Outcome bare = decode(false), prepared = decode(true);
            EXPECT_TRUE(bare == prepared) << "rc " << bare.rc << " against " << prepared.rc;
        }
}

// Single-field access of every type in `types`.
void same_fields(const tlvu_template_table *t, const tlvu_prepared_table *p, const Bytes &wire,
                 int32_t alloc, uint32_t flags, const std::set<uint32_t> &types) {
    for (const uint32_t type : types) {
        SCOPED_TRACE("get_field of type " + std::to_string(type));
        auto get = [&](bool prepared) {
            return observe([&](Outcome &o) {
                // Wide enough for the single values decoded here. All 256 bytes are compared, so a
                // store beyond the value is noticed as well.
                Bytes target(256, 0x5A);
                o.rc = prepared ? tlvu_prepared_get_field_r(target.data(), wire.data(), alloc,
                                                            type, flags, p)
                                : tlvu_get_field_r(target.data(), wire.data(), alloc, type, flags,
                                                   t);
                o.memory = target;
            });
        };
        const Outcome bare = get(false), prepared = get(true);
        EXPECT_TRUE(bare == prepared) << "rc " << bare.rc << " against " << prepared.rc;
    }
}

// The field iterator over every array entry whose type is in `types`: the
// classic iterator on a bare table against the prepared one.
void same_iterations(const tlvu_template_table *t, const tlvu_prepared_table *p,
                     const Bytes &wire, int32_t alloc, uint32_t flags,
                     const std::set<uint32_t> &types) {
    for (const uint32_t type : types) {
        SCOPED_TRACE("iterator of type " + std::to_string(type));
        auto iterate = [&](bool prepared) {
            return observe([&](Outcome &o) {
                tlvu_field_itr itr;
                const auto t16 = static_cast<uint16_t>(type);
                // The classic iterator keeps its table in the record, while the prepared one is
                // given p again at each step. Types that are no array are tried too, and whatever
                // status and messages init gives for them must agree.
                o.rc = prepared ? tlvu_prepared_field_itr_init(&itr, wire.data(), alloc, p, flags,
                                                               t16)
                                : tlvu_field_itr_init(&itr, wire.data(), alloc,
                                                      const_cast<tlvu_template_table *>(t),
                                                      flags, t16);
                o.counts.push_back(o.rc);
                // Runs only when init succeeded. The cap of 100 ends an iterator that never
                // reports its end; the longest array in large_bytes has five elements.
                for (int step = 0; o.rc == TLV_RC_OK && step < 100; ++step) {
                    // A fresh target for each step, so bytes left from the previous element cannot
                    // hide a step that stored nothing.
                    Bytes target(256, 0x3C);
                    const int32_t rc =
                        prepared ? tlvu_prepared_field_itr_get_next(target.data(), &itr, p)
                                 : tlvu_field_itr_get_next(target.data(), &itr);
                    o.counts.push_back(rc);
                    // The position is recorded after the failing step as well, so both iterators
                    // must also stop in the same state.
                    o.counts.push_back(itr.elem_num);
                    o.memory.insert(o.memory.end(), target.begin(), target.end());
                    if (rc != TLV_RC_OK) break;
                }
            });
        };
        const Outcome bare = iterate(false), prepared = iterate(true);
        EXPECT_TRUE(bare == prepared) << "rc " << bare.rc << " against " << prepared.rc;
    }
}

// The types a case probes: those of the array's top-level TLVs, the first
// and last entries' types and one that no entry maps.
std::set<uint32_t> probes(const tlvu_template_table *t, const Bytes &wire) {
    // 65535 is unmapped in the message table and the one of 4096 entries. In the table of every
    // 16-bit type it is the variable array's type, and there the unmapped type is the 0 that
    // large_bytes puts on the wire.
    std::set<uint32_t> types{65535};
    const int n = entry_count(t);
    if (n > 0) {
        types.insert(entries_of(t)[0].type);
        types.insert(entries_of(t)[n - 1].type);
    }
    // The wire must hold at least the four bytes of the count, which is big-endian like everything
    // read here.
    const uint32_t count = uint32_t{wire[0]} << 24 | uint32_t{wire[1]} << 16 |
                           uint32_t{wire[2]} << 8 | wire[3];
    size_t at = 4;
    // The second condition keeps the header read inside the wire when the count promises more than
    // is there. For message_bytes, at goes 4, 12, 18, 24, 31, 45, 51, 59, 67 and ends at 75,
    // giving types 1 to 6.
    for (uint32_t k = 0; k < count && at + 4 <= wire.size(); ++k) {
        types.insert(uint32_t{wire[at]} << 8 | wire[at + 1]);
        // Steps over the 4-byte header and the value, without entering nested arrays: the nested
        // kWhere TLV has length 10 and advances at by 14.
        at += 4 + (size_t{wire[at + 2]} << 8 | wire[at + 3]);
    }
    return types;
}

class Prepared : public tlvtest::EngineTest {};

TEST_F(Prepared, EveryCallMatchesTheBareTable) {
    // Both must outlive the cases and the prepared tables, which refer to them by pointer.
    Large l4096 = large_table(4096), every = large_table(65535);
    struct Case {
        const char *name;
        const tlvu_template_table *table;
        Bytes wire;
        bool checked;  // tlvu_table_check accepts it (not run on every type: quadratic)
    };
    const Bytes msg = message_bytes();
    // In the second case the nested array announces two elements but has only a type's two bytes
    // behind the count. In the third, kId comes twice, the second time with two bytes instead of
    // four, and a third sample arrives for an array of two.
    const std::vector<Case> cases = {
        {"message", message(), msg, true},
        {"message, a nested value cut short",
         message(),
         array_of({tlv(kId, be32(1)), tlv(kWhere, {0, 0, 0, 2, 0, 1})}),
         true},
        {"message, a repeated field and an oversized array",
         message(),
         array_of({tlv(kId, be32(1)), tlv(kId, be16(2)), tlv(kSamples, be16(1)),
                   tlv(kSamples, be16(2)), tlv(kSamples, be16(3))}),
         true},
        {"recursive chain", tlvtest::chain_table(), tlvtest::chain_array16(5), true},
        {"4096 entries", l4096.table->get(), large_bytes(4096), true},
        {"every 16-bit type", every.table->get(), large_bytes(65535), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.checked) {
            int32_t bad = -1;
            ASSERT_EQ(TLV_RC_OK, tlvu_table_check(c.table, &bad)) << bad;
        }
        tlvu_prepared_table *p = nullptr;
        // One prepared table serves all nine combinations of alloc and flags, so state left behind
        // by one call would show up in a later one.
        ASSERT_EQ(TLV_RC_OK, tlvu_table_prepare(c.table, &p));
        const std::set<uint32_t> types = probes(c.table, c.wire);
        const auto size = static_cast<int32_t>(c.wire.size());
        // The wire itself stays whole, so size - 3 only announces less than is there. It usually
        // cuts into the last value: message_bytes then ends after one byte of its last item. In
        // the third case, whose last value has two bytes, it cuts into the length field.
        for (const int32_t alloc : {size, 0, size - 3})
            for (const uint32_t flags : {0u, uint32_t{TLVU_CF_STRICT},
                                         uint32_t{TLVU_CF_REPORT_UNKNOWN}}) {
                SCOPED_TRACE("alloc " + std::to_string(alloc) + " flags " +
                             std::to_string(flags));
                same_decodes(c.table, p, c.wire, alloc, flags);
                same_fields(c.table, p, c.wire, alloc, flags, types);
                same_iterations(c.table, p, c.wire, alloc, flags, types);
            }
        tlvu_prepared_table_free(p);
    }
}

// The bound on the structure, as tlvu_table_convert_tlv_to_struct_bounded.
TEST_F(Prepared, BoundsTheStructureAsTheBoundedDecode) {
    const Bytes wire = message_bytes();
    tlvu_prepared_table *p = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_prepare(message(), &p));
    const auto alloc = static_cast<int32_t>(wire.size());
    int32_t need = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(
                             &need, wire.data(), static_cast<uint32_t>(alloc), message()));
    // Tries one byte too few, an exact fit and zero. The structure's bytes are not recorded here,
    // so what must agree is the status, the messages and the number of allocations.
    for (const int32_t bound : {need - 1, need, 0}) {
        SCOPED_TRACE(bound);
        auto decode = [&](bool prepared) {
            return observe([&](Outcome &o) {
                void *s = nullptr;
                o.rc = prepared ? tlvu_prepared_convert_tlv_to_struct_r(&s, wire.data(), alloc, p,
                                                                        0, nullptr, bound)
                                : tlvu_table_convert_tlv_to_struct_bounded(
                                      &s, wire.data(), alloc, message(), 0, nullptr, bound);
                if (s != nullptr) tlvu_free(s, static_cast<uint32_t>(need));
            });
        };
        EXPECT_TRUE(decode(false) == decode(true));
    }
    tlvu_prepared_table_free(p);
}

// Preparing allocates through tlvu_malloc; after a failed allocation every
// block is released and *out is NULL.
TEST_F(Prepared, AllocatesThroughTheHooksAndReleasesEverythingAfterAFailure) {
    Large l = large_table(4096);
    tlvu_prepared_table *p = nullptr;
    const int before = log().mallocs;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_prepare(l.table->get(), &p));
    // Preparing may take temporary blocks besides the one it keeps, so the number of allocations
    // is measured rather than assumed; the loop below then fails each of them once.
    const int used = log().mallocs - before;
    EXPECT_EQ(1u, log().live_blocks()) << "one block kept";
    tlvu_prepared_table_free(p);
    EXPECT_EQ(0u, log().live_blocks());
    tlvu_prepared_table_free(nullptr);
    for (int k = 1; k <= used; ++k) {
        SCOPED_TRACE(k);
        // The hook expects an absolute position in the count of allocations, so k is added to the
        // current total. With k = 1 the very next allocation fails.
        log().fail_malloc_at = log().mallocs + k;
        // Any non-null pointer will do, as it is not dereferenced. It proves that a failing call
        // writes NULL itself, which a p that was already null could not show.
        p = reinterpret_cast<tlvu_prepared_table *>(&l);
        EXPECT_EQ(TLV_RC_NO_MEMORY, tlvu_table_prepare(l.table->get(), &p));
        EXPECT_EQ(nullptr, p);
        EXPECT_EQ(0u, log().live_blocks());
        log().fail_malloc_at = 0;
    }
}

TEST_F(Prepared, RefusesNullArgumentsAndAForeignIteratorRecord) {
    tlvu_prepared_table *p = nullptr;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_prepare(nullptr, &p));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_prepare(message(), nullptr));
    const Bytes wire = message_bytes();
    const auto alloc = static_cast<int32_t>(wire.size());
    void *s = nullptr;
    int32_t size = 0, index = 0;
    uint32_t v = 0;
    tlvu_field_itr itr;
    EXPECT_EQ(TLV_RC_BAD_PARAM,
              tlvu_prepared_convert_tlv_to_struct_r(&s, wire.data(), alloc, nullptr, 0, nullptr, -1));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_prepared_get_struct_size_from_tlv(&size, wire.data(), 0, nullptr));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_prepared_get_field_r(&v, wire.data(), alloc, kId, 0, nullptr));
    for (const bool field : {false, true}) {
        tlvu_decode_report r;
        // The fill ensures that the values checked below were written by the call, so the report
        // is filled in even when the arguments are refused.
        std::memset(&r, 0x5a, sizeof r);
        EXPECT_EQ(TLV_RC_BAD_PARAM,
                  field ? tlvu_prepared_get_field_report(&v, wire.data(), alloc, kId, 0, nullptr,
                                                         &r)
                        : tlvu_prepared_convert_tlv_to_struct_report(&s, wire.data(), alloc,
                                                                     nullptr, 0, nullptr, -1, &r));
        EXPECT_EQ(TLV_RC_BAD_PARAM, r.status);
        EXPECT_EQ(TLVU_DR_NONE, r.reason);
        EXPECT_EQ(0, r.depth);
    }
    EXPECT_EQ(TLV_RC_BAD_PARAM,
              tlvu_prepared_field_itr_init(&itr, wire.data(), alloc, nullptr, 0, kSamples));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_prepared_find_entry(nullptr, kId, &index));

    ASSERT_EQ(TLV_RC_OK, tlvu_table_prepare(message(), &p));
    // The lookup answers with the group's head, entry 2 after kId and kSamples, not with the
    // member of the same type.
    EXPECT_EQ(TLV_RC_OK, tlvu_prepared_find_entry(p, kStatus, &index));
    EXPECT_EQ(2, index);
    // 65537 cut to 16 bits would be 1, which is kId. The lookup must compare the full 32-bit type
    // and find nothing.
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_prepared_find_entry(p, 65536 + kId, &index));
    // A record whose table is not the prepared table's own.
    tlvtest::ChainNode node{};
    ASSERT_EQ(TLV_RC_OK, tlvu_field_itr_init(&itr, wire.data(), alloc, message(), 0, kSamples));
    // The record is valid for the message table until its table pointer is swapped here, so the
    // refusal can only come from comparing that pointer with the prepared table's own.
    itr.table = TLVU_TABLE_PTR(point_table);
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_prepared_field_itr_get_next(&node, &itr, p));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_prepared_field_itr_get_next(&node, nullptr, p));
    tlvu_prepared_table_free(p);
}

// The prepared calls leave every word of the tables as it was.
TEST_F(Prepared, WritesNothingIntoTheTables) {
    const Bytes wire = message_bytes();
    const auto alloc = static_cast<int32_t>(wire.size());
    tlvu_prepared_table *p = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_prepare(message(), &p));
    auto bytes_of = [](const void *t, size_t n) {
        const auto *b = static_cast<const uint8_t *>(t);
        return Bytes(b, b + n);
    };
    // Taken after tlvu_table_prepare, so the comparison covers the prepared calls. The copies
    // include header, entries and end mark; point_table is watched too because the decode reaches
    // it through kWhere.
    const Bytes before = bytes_of(&message_table, sizeof message_table);
    const Bytes before_point = bytes_of(&point_table, sizeof point_table);
    void *s = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlvu_prepared_convert_tlv_to_struct_r(&s, wire.data(), alloc, p,
                                                               TLVU_CF_STRICT, nullptr, -1));
    int32_t need = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_prepared_get_struct_size_from_tlv(
                             &need, wire.data(), static_cast<uint32_t>(alloc), p));
    tlvu_free(s, static_cast<uint32_t>(need));
    // Room for the group's two members, which span four bytes in Message.
    uint8_t status[8];
    ASSERT_EQ(TLV_RC_OK, tlvu_prepared_get_field_r(status, wire.data(), alloc, kStatus, 0, p));
    tlvu_field_itr itr;
    ASSERT_EQ(TLV_RC_OK, tlvu_prepared_field_itr_init(&itr, wire.data(), alloc, p, 0, kSamples));
    uint16_t sample = 0;
    // The call that reports the end leaves its target alone, so sample still holds the last
    // element, 2, when the loop stops.
    while (tlvu_prepared_field_itr_get_next(&sample, &itr, p) == TLV_RC_OK) {
    }
    EXPECT_EQ(2, sample);
    EXPECT_EQ(before, bytes_of(&message_table, sizeof message_table));
    EXPECT_EQ(before_point, bytes_of(&point_table, sizeof point_table));
    tlvu_prepared_table_free(p);
}

}  // namespace
}  // namespace test_prepared
