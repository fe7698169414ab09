// SPDX-License-Identifier: MIT
// Decode reports: the reason, offset and path of a refused element, the
// one line the re-entrant forms print for it, the rule of
// TLVU_CF_REPORT_UNKNOWN in nested values, and the same reports from the
// calls that take a prepared table.
#include <tlv/template.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/hook_recorder.hpp"
#include "support/wire.hpp"

namespace test_report {
namespace {

using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::Bytes;
using tlvtest::concat;
using tlvtest::header;
using tlvtest::tlv;

// The name that the error hook's lines carry for a refused decode. Single-field access prints its
// lines under tlvu_template_get_field instead, so those tests spell their prefix out.
constexpr const char *kDecoder = "tlvu_template_table_convert_tlv_to_struct";

// The nested value. Its addr takes exactly 16 bytes, which is why a 2-byte kAddr is reported as
// "length 2 differs from 16".
struct Addr {
    uint8_t addr[16];
    uint16_t port;
};

// Holds Addr twice, so that the same damage can sit under src or dst and just the path tells
// which. The small limits are what the cases run into: ports holds two elements, and name holds
// seven characters and a terminator, so "abcdefgh" does not fit.
struct Flow {
    uint32_t id;
    Addr src;
    Addr dst;
    uint16_t ports[2];
    char name[8];
};

// Types have a meaning only within their own level: 1 is kAddr inside an Addr and kId inside a
// Flow. In a line such as "entry[1] type[2].entry[0] type[1]" the last type is therefore kAddr.
enum : uint16_t { kAddr = 1, kPort = 2 };
enum : uint16_t { kId = 1, kSrc, kDst, kPorts, kName };

// The order of the entries is part of what the tests expect, because paths give an entry by its
// index. Here and in flow_table, type n sits at index n - 1, so kPort is printed as "entry[1]
// type[2]". Moving an entry changes the expected paths and lines.
TLVU_TABLE_OF(addr_table, TLVU_HEADER(Addr, 0, nullptr), TLVU_FIELD(kAddr, Addr, addr, 0),
              TLVU_ENDIAN_FIELD(kPort, Addr, port));
TLVU_TABLE_OF(flow_table, TLVU_HEADER(Flow, 0, nullptr), TLVU_ENDIAN_FIELD(kId, Flow, id),
              TLVU_NESTED(kSrc, Flow, src, TLVU_TABLE_PTR(addr_table)),
              TLVU_NESTED(kDst, Flow, dst, TLVU_TABLE_PTR(addr_table)),
              TLVU_ARRAY(kPorts, Flow, ports, TLVU_EF_ENDIAN), TLVU_STRING_FIELD(kName, Flow, name));

// Hands out a const pointer, which the report, re-entrant and prepare calls accept. The classic
// decode keeps its counts in the table and needs a mutable one, so the tests that make that call
// pass TLVU_TABLE_PTR(flow_table) themselves.
const tlvu_template_table *table() { return TLVU_TABLE_PTR(flow_table); }

// A complete Addr on the wire in 30 bytes: the 4-byte count word, 4 + 16 for kAddr and 4 + 2 for
// kPort.
Bytes addr_value(uint16_t port = 80) {
    return array_of({tlv(kAddr, Bytes(16, 0xaa)), tlv(kPort, be16(port))});
}
// Leaves the terminator out, so the 8 characters of "abcdefgh" make a value of 8 bytes.
Bytes text(const char *s) { return Bytes(s, s + std::strlen(s)); }

// One level of an expected path, outermost first. entry is the index in that level's table, or -1
// when the report ties the element to no entry, as for the unmapped type 9 or a header whose
// length overruns. element is the zero-based position of the TLV in its array.
struct Step {
    int32_t entry, type, element;
};

struct Case {
    const char *name;
    Bytes wire;
    uint32_t flags;
    int32_t status;
    int32_t reason;
    // Counted from the first byte of the whole wire, also for nested elements. It points at the
    // header of the element the report is about, or is 0 when the report is about the array itself
    // or there is no damage.
    int32_t offset;
    std::vector<Step> path;
    std::string line;  // the report's line; printed after kDecoder + ": " for a failure
};

// The offsets follow from the sizes on the wire: 4 bytes of count, then for each TLV a 4-byte
// header and its value. For the field received twice, the outer count ends at 4, kId at 12, the
// kDst header at 16 and the nested count at 20; the first kPort ends at 26 and kAddr at 46, where
// the second kPort starts. It is the third nested TLV, hence element 2.
std::vector<Case> cases() {
    // The rows for truncation and for the full array pass 0 instead, as those refusals do not
    // depend on strict decoding.
    const uint32_t strict = TLVU_CF_STRICT;
    return {
        {"a valid flow", array_of({tlv(kId, be32(1)), tlv(kSrc, addr_value())}), strict, TLV_RC_OK,
         TLVU_DR_NONE, 0, {}, "ok"},
        {"a nested value of the wrong length",
         array_of({tlv(kId, be32(1)), tlv(kSrc, array_of({tlv(kAddr, {1, 2})}))}), strict,
         TLV_RC_ERROR, TLVU_DR_WRONG_LENGTH, 20, {{1, kSrc, 1}, {0, kAddr, 0}},
         "entry[1] type[2].entry[0] type[1]: length 2 differs from 16 at offset 20"},
        {"a damaged nested length",
         array_of({tlv(kSrc, concat({be32(1), header(kAddr, 40), Bytes(16, 0)}))}), 0,
         TLV_RC_TRUNCATED, TLVU_DR_TRUNCATED, 12, {{1, kSrc, 0}, {-1, kAddr, 0}},
         "entry[1] type[2].type[1]: runs past the end of its bytes (48 of 24) at offset 12"},
        {"a nested value with 5 bytes after its elements",
         array_of({tlv(kSrc, concat({addr_value(), Bytes(5, 0)}))}), strict, TLV_RC_ERROR,
         TLVU_DR_EXTRA_BYTES, 4, {{1, kSrc, 0}},
         "entry[1] type[2]: 5 bytes after its elements at offset 4"},
        {"a nested count of 1 and a second element",
         array_of({tlv(kDst, concat({be32(1), tlv(kAddr, Bytes(16, 0)), tlv(kPort, be16(1))}))}),
         strict, TLV_RC_ERROR, TLVU_DR_EXTRA_BYTES, 4, {{2, kDst, 0}},
         "entry[2] type[3]: 6 bytes after its elements at offset 4"},
        {"a nested field received twice",
         array_of({tlv(kId, be32(1)),
                   tlv(kDst, array_of({tlv(kPort, be16(1)), tlv(kAddr, Bytes(16, 0)),
                                       tlv(kPort, be16(2))}))}),
         strict, TLV_RC_ERROR, TLVU_DR_RECEIVED_TWICE, 46, {{2, kDst, 1}, {1, kPort, 2}},
         "entry[2] type[3].entry[1] type[2]: received more than once at offset 46"},
        {"a string that fills its field", array_of({tlv(kName, text("abcdefgh"))}), strict,
         TLV_RC_ERROR, TLVU_DR_STRING_TOO_LONG, 4, {{4, kName, 0}},
         "entry[4] type[5]: string of 8 bytes does not fit 8 at offset 4"},
        {"one port more than the array holds",
         array_of({tlv(kPorts, be16(1)), tlv(kPorts, be16(2)), tlv(kPorts, be16(3))}), 0,
         TLV_RC_ARRAY_FULL, TLVU_DR_ARRAY_FULL, 16, {{3, kPorts, 2}},
         "entry[3] type[4]: more elements than the 2 the array holds at offset 16"},
        {"a count word cut short", Bytes{0, 0, 0}, 0, TLV_RC_TRUNCATED, TLVU_DR_TRUNCATED, 0, {},
         "array: runs past the end of its bytes (4 of 3) at offset 0"},
        {"an unmapped type inside a nested value, reported",
         array_of({tlv(kSrc, array_of({tlv(9, {})})), tlv(kId, be32(7))}),
         TLVU_CF_REPORT_UNKNOWN, TLV_RC_UNKNOWN_TYPE, TLVU_DR_UNKNOWN_TYPE, 12,
         {{1, kSrc, 0}, {-1, 9, 0}}, "entry[1] type[2].type[9]: unknown type at offset 12"},
    };
}

class Report : public tlvtest::EngineTest {
protected:
    // Decodes into the caller's Flow, so there is nothing to free. A max_size of -1 sets no bound
    // in this call; a smaller value than the structure needs gives TLV_RC_NO_MEMORY.
    int32_t decode(const Bytes &wire, uint32_t flags, tlvu_decode_report *report, Flow *out,
                   int32_t max_size = -1) {
        std::memset(out, 0xAB, sizeof *out);
        void *p = out;
        return tlvu_table_convert_tlv_to_struct_report(&p, wire.data(),
                                                       static_cast<int32_t>(wire.size()), table(),
                                                       flags | TLVU_CF_CALLER_MEM, nullptr,
                                                       max_size, report);
    }
};

// The formatter returns the length of the full line even when it had to cut it, so the check also
// fails if a line ever outgrows the 512 bytes. It is an EXPECT because gtest's fatal ASSERT macros
// can't be used in a function that returns a value.
std::string line_of(const tlvu_decode_report &r) {
    char text[512];
    const int32_t n = tlvu_decode_report_format(&r, text, sizeof text);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(text));
    return text;
}

// Each damage gives its reason, offset and path, one line through the
// error hook (nothing for an unmapped type), and the same status as the
// re-entrant decode without a report.
TEST_F(Report, NamesTheReasonOffsetAndPathOfEachDamage) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Flow f;
        tlvu_decode_report r;
        // Fills the report with junk, so that a field the call forgets to set, such as the depth
        // of a valid decode or a null name, shows up as a mismatch.
        std::memset(&r, 0x5a, sizeof r);
        log().reset();
        EXPECT_EQ(c.status, decode(c.wire, c.flags, &r, &f));
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.reason, r.reason);
        EXPECT_EQ(c.offset, r.offset);
        // Fatal, because the loop below indexes both paths by this count.
        ASSERT_EQ(static_cast<int32_t>(c.path.size()), r.depth);
        for (size_t i = 0; i < c.path.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.path[i].entry, r.path[i].entry);
            EXPECT_EQ(c.path[i].type, r.path[i].type);
            EXPECT_EQ(c.path[i].element, r.path[i].element);
            // Names are left null by the decode; a caller may set them before formatting.
            EXPECT_EQ(nullptr, r.path[i].name);
        }
        EXPECT_EQ(c.line, line_of(r));
        // An unmapped type has its own status and a filled report, but it prints nothing, so it
        // counts with success here.
        const bool failure = c.status != TLV_RC_OK && c.status != TLV_RC_UNKNOWN_TYPE;
        if (failure)
            EXPECT_EQ(std::vector<std::string>{std::string(kDecoder) + ": " + c.line + "\n"},
                      log().errors);
        else
            EXPECT_TRUE(log().errors.empty()) << log().error_text();

        log().reset();
        // The decode takes the address of the pointer, so p is set afresh to the same memory.
        void *p = &f;
        EXPECT_EQ(c.status, tlvu_table_convert_tlv_to_struct_r(
                                &p, c.wire.data(), static_cast<int32_t>(c.wire.size()), table(),
                                c.flags | TLVU_CF_CALLER_MEM, nullptr));
        EXPECT_EQ(failure ? 1u : 0u, log().errors.size()) << log().error_text();
    }
}

// The classic call keeps its messages: a damaged nested length is
// reported by the size pass, again by the nested decode, and by the level
// above ("bad subtable parse"); the re-entrant forms print one line.
TEST_F(Report, TheClassicCallKeepsItsThreeMessagesForOneDamagedNestedLength) {
    // The nested value has 4 + 4 + 16 = 24 bytes, while its kAddr header claims 40, which would
    // end at 4 + 4 + 40 = 48: the "alloc 24, curr 48" of the messages.
    const Bytes wire = array_of({tlv(kSrc, concat({be32(1), header(kAddr, 40), Bytes(16, 0)}))});
    Flow f{};
    void *p = &f;
    EXPECT_EQ(TLV_RC_TRUNCATED,
              tlvu_table_convert_tlv_to_struct(&p, wire.data(), static_cast<int32_t>(wire.size()),
                                               TLVU_TABLE_PTR(flow_table), TLVU_CF_CALLER_MEM));
    EXPECT_EQ((std::vector<std::string>{
                  "tlvu_template_table_get_struct_size_from_tlv: trunkated1 tlv alloc 24, curr 48\n",
                  "tlvu_template_table_get_struct_size_from_tlv: trunkated1 tlv alloc 24, curr 48\n",
                  std::string(kDecoder) + ": bad subtable parse\n"}),
              log().errors);
}

// With TLVU_CF_REPORT_UNKNOWN the classic call stops after a nested value
// with an unmapped type; the re-entrant forms decode the rest.
TEST_F(Report, UnknownTypesInANestedValueStopOnlyTheClassicCall) {
    // The order matters: kPort follows the unmapped type inside the nested value, and kId follows
    // the nested value. The port thus shows that both calls finish the nested value, and the id
    // shows which one goes on after it.
    const Bytes wire = array_of({tlv(kSrc, array_of({tlv(9, {}), tlv(kPort, be16(80))})),
                                 tlv(kId, be32(7))});
    const auto alloc = static_cast<int32_t>(wire.size());
    for (bool reentrant : {false, true}) {
        SCOPED_TRACE(reentrant);
        Flow f{};
        void *p = &f;
        const uint32_t flags = TLVU_CF_CALLER_MEM | TLVU_CF_REPORT_UNKNOWN;
        EXPECT_EQ(TLV_RC_UNKNOWN_TYPE,
                  reentrant ? tlvu_table_convert_tlv_to_struct_r(&p, wire.data(), alloc, table(),
                                                                 flags, nullptr)
                            : tlvu_table_convert_tlv_to_struct(&p, wire.data(), alloc,
                                                               TLVU_TABLE_PTR(flow_table), flags));
        EXPECT_EQ(80, f.src.port);
        // The zero is the initial value of f, left in place because the classic call never reached
        // kId.
        EXPECT_EQ(reentrant ? 7u : 0u, f.id);
    }
}

// Single-field access reports as the decode does: the path through the
// field's nested value, and a walk that meets the end of the bytes (a
// TLV_RC_NOT_FOUND as ever, with its reason).
TEST_F(Report, SingleFieldAccessReportsThePathOfItsValue) {
    // The same damage as in the decode's cases, so the path and the offset of 20 must match: the
    // offset counts from the start of the wire, not of the field.
    const Bytes nested =
        array_of({tlv(kId, be32(1)), tlv(kSrc, array_of({tlv(kAddr, {1, 2})}))});
    Addr a;
    tlvu_decode_report r;
    EXPECT_EQ(TLV_RC_ERROR, tlvu_get_field_report(&a, nested.data(),
                                                  static_cast<int32_t>(nested.size()), kSrc,
                                                  TLVU_CF_STRICT, table(), &r));
    EXPECT_EQ("entry[1] type[2].entry[0] type[1]: length 2 differs from 16 at offset 20",
              line_of(r));
    EXPECT_EQ((std::vector<std::string>{"tlvu_template_get_field: " + line_of(r) + "\n"}),
              log().errors);

    log().reset();
    // A kSrc header that promises 30 bytes with none behind it. The wire has 12 + 4 = 16 bytes,
    // and the element would end at 12 + 4 + 30 = 46.
    const Bytes cut = concat({array_of({tlv(kId, be32(1))}), header(kSrc, 30)});
    Bytes counted = cut;
    // Raises the low byte of the big-endian count word from 1 to 2, so that the count covers the
    // cut header and the walk gets to it.
    counted[3] = 2;
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_get_field_report(&a, counted.data(),
                                                      static_cast<int32_t>(counted.size()), kSrc,
                                                      0, table(), &r));
    EXPECT_EQ(TLVU_DR_TRUNCATED, r.reason);
    EXPECT_EQ("type[2]: runs past the end of its bytes (46 of 16) at offset 12", line_of(r));
    EXPECT_EQ(1u, log().errors.size()) << log().error_text();

    log().reset();
    const Bytes absent = array_of({tlv(kId, be32(1))});
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlvu_get_field_report(&a, absent.data(),
                                                      static_cast<int32_t>(absent.size()), kSrc,
                                                      0, table(), &r));
    // The status is the same as for the cut wire above; the reason is what tells a field that is
    // absent from a walk that broke off.
    EXPECT_EQ(TLVU_DR_NONE, r.reason);
    EXPECT_EQ(std::vector<std::string>{"tlvu_template_get_field: rcode[0x47] tlv_type[0x2]\n"},
              log().errors);
}

// The bound of the decode is a capacity the report names; names given by
// the caller replace the entry numbers; a short buffer gets a cut line.
TEST_F(Report, FormatsCapacitiesNamesAndShortBuffers) {
    Flow f;
    tlvu_decode_report r;
    const Bytes ok = array_of({tlv(kId, be32(1))});
    // One byte too few for a Flow. The wire carries just an id, yet the bound is measured against
    // the whole structure.
    EXPECT_EQ(TLV_RC_NO_MEMORY, decode(ok, 0, &r, &f, sizeof(Flow) - 1));
    EXPECT_EQ("array: the structure needs " + std::to_string(sizeof(Flow)) +
                  " bytes, more than the " + std::to_string(sizeof(Flow) - 1) +
                  " it may take at offset 0",
              line_of(r));

    const Bytes wrong = array_of({tlv(kId, be32(1)), tlv(kSrc, array_of({tlv(kAddr, {1, 2})}))});
    ASSERT_EQ(TLV_RC_ERROR, decode(wrong, TLVU_CF_STRICT, &r, &f));
    // A name replaces both the entry and the type of its step, and the steps are still joined by a
    // dot. The report holds just the pointer, so the text has to outlive the formatting, as these
    // literals do.
    r.path[0].name = "flow.src";
    r.path[1].name = "addr";
    EXPECT_EQ("flow.src.addr: length 2 differs from 16 at offset 20", line_of(r));
    // Room for seven characters and the terminator. The return value is still the length of the
    // whole line, 52, so a caller can detect the cut and size a larger buffer.
    char small[8];
    EXPECT_EQ(static_cast<int32_t>(std::strlen("flow.src.addr: length 2 differs from 16 at offset 20")),
              tlvu_decode_report_format(&r, small, sizeof small));
    EXPECT_STREQ("flow.sr", small);
}

// What a reporting call left behind: its status, report, line, messages
// and the caller's structure.
struct Reported {
    int32_t rc = 0;
    tlvu_decode_report report{};
    std::string line;
    std::vector<std::string> errors;
    Bytes memory;
};

// Compares the report field by field, and its path only up to depth, as later steps carry no
// meaning. A different depth ends this function and skips the remaining comparisons of the pair,
// but the calling test goes on with its next one.
void expect_same(const Reported &bare, const Reported &prepared) {
    EXPECT_EQ(bare.rc, prepared.rc);
    const tlvu_decode_report &a = bare.report, &b = prepared.report;
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.reason, b.reason);
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.expected, b.expected);
    ASSERT_EQ(a.depth, b.depth);
    for (int32_t i = 0; i < a.depth; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.path[i].entry, b.path[i].entry);
        EXPECT_EQ(a.path[i].type, b.path[i].type);
        EXPECT_EQ(a.path[i].element, b.path[i].element);
        // Compares the pointers, not the text.
        EXPECT_EQ(a.path[i].name, b.path[i].name);
    }
    EXPECT_EQ(bare.line, prepared.line);
    EXPECT_EQ(bare.errors, prepared.errors);
    EXPECT_EQ(bare.memory, prepared.memory);
}

// The decode and the single-field access of every damage above, also
// under a bound the structure exceeds, give through a prepared table the
// status, report, line and messages they give on the bare table.
TEST_F(Report, APreparedTableReportsAsTheBareTable) {
    tlvu_prepared_table *prepared = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_prepare(table(), &prepared));
    // Runs one call from a known state: no messages in the log and junk in the report. The
    // messages are copied out before returning, because the next run clears them.
    auto run = [&](auto call) {
        Reported out;
        log().errors.clear();
        std::memset(&out.report, 0x5a, sizeof out.report);
        out.rc = call(&out.report, &out.memory);
        out.line = line_of(out.report);
        out.errors = log().errors;
        return out;
    };
    for (const Case &c : cases()) {
        const auto alloc = static_cast<int32_t>(c.wire.size());
        // Each case runs without a bound and with one a byte short of a Flow.
        for (const int32_t bound : {-1, static_cast<int32_t>(sizeof(Flow) - 1)}) {
            SCOPED_TRACE(std::string(c.name) + ", bound " + std::to_string(bound));
            auto decode = [&](bool with_prepared) {
                return run([&](tlvu_decode_report *r, Bytes *memory) {
                    Flow f;
                    // The pattern makes bytes the decode left alone comparable too, so a stray or
                    // missing write through either table shows as a difference in memory.
                    std::memset(&f, 0xAB, sizeof f);
                    void *p = &f;
                    const uint32_t flags = c.flags | TLVU_CF_CALLER_MEM;
                    const int32_t rc =
                        with_prepared
                            ? tlvu_prepared_convert_tlv_to_struct_report(
                                  &p, c.wire.data(), alloc, prepared, flags, nullptr, bound, r)
                            : tlvu_table_convert_tlv_to_struct_report(
                                  &p, c.wire.data(), alloc, table(), flags, nullptr, bound, r);
                    const auto *b = reinterpret_cast<const uint8_t *>(&f);
                    memory->assign(b, b + sizeof f);
                    return rc;
                });
            };
            // The order in which the two arguments are evaluated is unspecified. That does not
            // matter, as each run clears the log first and returns its own copy of the results.
            expect_same(decode(false), decode(true));
        }
        for (const uint16_t type : {kId, kSrc, kDst, kName}) {
            SCOPED_TRACE(std::string(c.name) + ", field " + std::to_string(type));
            auto field = [&](bool with_prepared) {
                return run([&](tlvu_decode_report *r, Bytes *memory) {
                    // Sized for an Addr, the largest value among the fields read here; kId needs 4
                    // bytes and kName 8.
                    Bytes target(sizeof(Addr), 0xAB);
                    const int32_t rc =
                        with_prepared
                            ? tlvu_prepared_get_field_report(target.data(), c.wire.data(), alloc,
                                                             type, c.flags, prepared, r)
                            : tlvu_get_field_report(target.data(), c.wire.data(), alloc, type,
                                                    c.flags, table(), r);
                    *memory = target;
                    return rc;
                });
            };
            expect_same(field(false), field(true));
        }
    }
    // Reached even when comparisons fail, since no fatal assertion follows the prepare in this
    // test's own body.
    tlvu_prepared_table_free(prepared);
}

}  // namespace
}  // namespace test_report
