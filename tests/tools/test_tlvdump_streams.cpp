// SPDX-License-Identifier: MIT
// tlvdump at the ends of its streams: input longer than any array, a
// reader of its output that goes away; and streams of records (--records):
// listed, checked and written from JSON Lines one record at a time, damaged
// records reported, memory flat however long the stream.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "support/wire.hpp"
#include "tools/tlvdump_fixtures.hpp"
#include "tools/tlvdump_process.hpp"

namespace test_tlvdump_streams {
namespace {

using namespace tlvdump_test;
using nlohmann::json;
using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::header;
using tlvtest::tlv;

const std::string kFlowSchema = "--schema " TLVDUMP_SCHEMAS_DIR "/flow.tlv";

Bytes endpoint(const Bytes &addr, uint16_t port) { return array_of({tlv(1, addr), tlv(2, be16(port))}); }
Bytes hop(const Bytes &address, uint8_t ttl) { return array_of({tlv(1, address), tlv(2, {ttl})}); }

// flow.tlv's flow: id, src, dst, span, two hops.
Bytes flow(uint32_t id, const Bytes &src_addr) {
    return array_of({tlv(1, be32(id)), tlv(2, endpoint(src_addr, 80)), tlv(3, endpoint({10, 0, 0, 2}, 443)),
                     tlv(4, cat({be32(100), be32(200)})), tlv(5, hop({192, 168, 0, 1}, 64)),
                     tlv(5, hop({192, 168, 0, 2}, 63))});
}

const Bytes kFlowA = flow(1, {10, 0, 0, 1});
const Bytes kFlowB = flow(2, {10, 0});  // src.addr of 2 bytes: strict decoding refuses it
const Bytes kFlowC = flow(3, {10, 0, 0, 3});

std::vector<json> json_lines(const std::string &out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

const std::string kTooLong = ": longer than 2147483647 bytes, the largest array there can be";

// A file's length tells at once; every kind of input is held to it.
TEST(TlvdumpStreams, RefusesAFileLongerThanTheLargestArray) {
    for (const char *mode : {"--check", "--hex", "--from-json"}) {
        const Outcome r = shell(std::string("truncate -s 2147483648 @DIR@/big && exec @TLVDUMP@ ") + mode + " @DIR@/big", "");
        EXPECT_EQ(1, r.status) << mode;
        EXPECT_NE(std::string::npos, r.err.find("tlvdump: cannot read ")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("/big" + kTooLong + "\n")) << r.err;
        EXPECT_EQ("", r.out);
    }
}

// A pipe is read up to one byte past the largest array, in the 32-bit
// build too (which must not run out of address space on the way).  This
// moves 2 GiB twice, so it runs on the native builds only.
TEST(TlvdumpStreams, StopsReadingAPipePastTheLargestArray) {
    if (TLVDUMP_EMULATED) GTEST_SKIP() << "2 GiB through an emulator";
    Outcome r = shell("head -c 2147483648 /dev/zero | @TLVDUMP@ --check", "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("tlvdump: cannot read standard input" + kTooLong + "; stopped reading\n", r.err);
    // The largest input is read whole: the array's check has the last word.
    r = shell("head -c 2147483647 /dev/zero | @TLVDUMP@ --check", "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("tlvdump: 2147483643 trailing bytes after the last element, at offset 4 (count 0)\n", r.err);
}

// Like cat, tlvdump ends quietly by SIGPIPE when the reader of its output
// goes away, also when it was started with SIGPIPE ignored.
TEST(TlvdumpStreams, EndsQuietlyWhenTheReaderGoesAway) {
    const uint32_t count = 30000;  // a listing of some 2.7 MB, more than a pipe holds
    Bytes big = be32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Bytes element = tlvtest::tlv(static_cast<uint16_t>(i), {1, 2, 3, 4});
        big.insert(big.end(), element.begin(), element.end());
    }
    for (const char *start : {"", "trap '' PIPE; "}) {
        const Outcome r =
            shell(std::string(start) + "{ @TLVDUMP@ @FILE@; echo \"status $?\" >&2; } | head -c 10", text(big));
        EXPECT_EQ("layout 16,", r.out) << start;
        EXPECT_EQ("status 141\n", r.err) << start;
    }
}

// Each record is listed with its index and offset in the stream; one the
// message's strict decoding refuses is reported with the field's path and
// left out, and the records after it are still read.
TEST(TlvdumpRecords, ListsEachRecordAndReportsTheRefusedOnes) {
    const Bytes stream = cat({kFlowA, kFlowB, kFlowC});
    const std::string b = std::to_string(kFlowA.size()), c = std::to_string(kFlowA.size() + kFlowB.size());
    const std::string refused = "tlvdump: record 1 at offset " + b + ": flow.src.addr: length 2 differs from 4 at offset 20\n";

    const Outcome listed = tlvdump("--records " + kFlowSchema, text(stream));
    EXPECT_EQ(1, listed.status);
    EXPECT_EQ(refused, listed.err);
    EXPECT_EQ(0u, listed.out.find("record 0 at offset 0: message flow: layout 16, network order, " +
                                  std::to_string(kFlowA.size()) + " bytes, 6 elements\n"))
        << listed.out;
    EXPECT_NE(std::string::npos, listed.out.find("record 2 at offset " + c + ": message flow")) << listed.out;
    EXPECT_NE(std::string::npos, listed.out.find("  [0] offset 4: id = 3\n")) << listed.out;
    EXPECT_EQ(std::string::npos, listed.out.find("record 1 ")) << listed.out;

    const Outcome checked = tlvdump("--records --check " + kFlowSchema, text(stream));
    EXPECT_EQ(1, checked.status);
    EXPECT_EQ(refused, checked.err);
    EXPECT_EQ("", checked.out);
    EXPECT_EQ(0, tlvdump("--records --check " + kFlowSchema, text(cat({kFlowA, kFlowC}))).status);

    // JSON Lines: one document a line, with where the record was.
    const Outcome as_json = tlvdump("--records --json " + kFlowSchema, text(stream));
    const std::vector<json> lines = json_lines(as_json.out);
    ASSERT_EQ(2u, lines.size()) << as_json.out;
    EXPECT_EQ(0, lines[0]["@record"]);
    EXPECT_EQ(0, lines[0]["@offset"]);
    EXPECT_EQ(2, lines[1]["@record"]);
    EXPECT_EQ(kFlowA.size() + kFlowB.size(), lines[1]["@offset"]);
    EXPECT_EQ(443, lines[1]["dst"]["port"]);
    const Outcome raw = tlvdump("--records --json", text(stream));  // without the schema, all three
    ASSERT_EQ(3u, json_lines(raw.out).size()) << raw.out;
    EXPECT_EQ(kFlowA.size(), json_lines(raw.out)[1]["offset"]);

    // --to converts each record; the converted ones read as records again.
    const Outcome wide = shell("@TLVDUMP@ --records --to 32 | @TLVDUMP@ --records --layout 32 --to 16",
                               text(cat({kRecord, kRecord})));
    EXPECT_EQ(0, wide.status) << wide.err;
    EXPECT_EQ(cat({kRecord, kRecord}), bytes(wide.out));
}

// The JSON Lines read back give the records, back to back.
TEST(TlvdumpRecords, FromJsonLinesWritesRecordsBackToBack) {
    const Bytes stream = cat({kFlowA, kFlowB, kFlowC});
    const Outcome raw = shell("@TLVDUMP@ --records --json | @TLVDUMP@ --from-json --records", text(stream));
    EXPECT_EQ(0, raw.status) << raw.err;
    EXPECT_EQ(stream, bytes(raw.out));
    const Outcome named = shell("@TLVDUMP@ --records --json " + kFlowSchema + " | @TLVDUMP@ --from-json --records " +
                                    kFlowSchema, text(cat({kFlowA, kFlowC})));
    EXPECT_EQ(0, named.status) << named.err;
    EXPECT_EQ(cat({kFlowA, kFlowC}), bytes(named.out));

    // Blank lines are skipped, the last line needs no newline.
    const std::string one = R"({"elements":[{"type":1,"value":"7f"},{"type":2,"value":"1234"}]})";
    const Outcome lines = tlvdump("--from-json --records", one + "\n\n  \n" + one);
    EXPECT_EQ(0, lines.status) << lines.err;
    EXPECT_EQ(cat({kRecord, kRecord}), bytes(lines.out));

    // The first refused line ends the run, named by its number; with -o
    // nothing is written.
    const Row rows[] = {
        {"a refused line", "--from-json --records", bytes(one + "\n" + one + "\n{\"elements\":[{}]}\n" + one), 1, {},
         {"tlvdump: line 3: .elements[0]: \"type\" is missing\n"}},
        {"a parse error, at its line", "--from-json --records", bytes(one + "\n{\"elements\":\n"), 1, {},
         {"tlvdump: JSON parse error at line 2, column"}},
        {"strict decoding's refusal", "--from-json --records " + kFlowSchema,
         bytes(R"({"id":1,"src":{"addr":"0a00","port":80},"dst":null,"span":null,"hops":[]})"), 1, {},
         {"tlvdump: line 1: .src.addr: 2 bytes where bytes[4] needs 4\n"}, true},
    };
    for (const Row &row : rows) expect_row(row);
    const Outcome none = shell("@TLVDUMP@ --from-json --records -o @DIR@/out; echo $?; ls @DIR@",
                               one + "\n{\"elements\":[{}]}\n");
    EXPECT_EQ("1\n", none.out);
}

// Past a damaged bare record nothing tells where the next one starts: the
// damage is reported with the record's place, the records before it are
// listed, and reading stops.
TEST(TlvdumpRecords, ReportsADamagedBareRecordAndStops) {
    const std::string at = "tlvdump: record 1 at offset " + std::to_string(kFlowA.size()) + ": ";
    const std::string stops = "; reading stops here: nothing in bare records tells where the next one starts\n";
    struct Case {
        const char *what;
        std::string args;
        Bytes tail;
        std::string err;
    };
    const Case cases[] = {
        {"the stream ends inside the count", "", {0, 0}, "the stream ends inside the record's count (2 bytes)"},
        {"a count of 2^31", "", be32(0x80000000u),
         "count 2147483648 is 2^31 or more: more elements than any array can hold"},
        {"the stream ends inside a header", "", cat({be32(2), tlv(1, {7}), {0, 1}}),
         "element 1 at offset 9: the stream ends inside its header (11 bytes of the record)"},
        {"the stream ends inside a value", "", cat({be32(1), header(1, 10), {1, 2}}),
         "element 0 at offset 4: the stream ends inside its value (10 bytes of the record)"},
        {"longer than --max-record", "--max-record 200", cat({be32(1), tlv(1, Bytes(200, 0)), kFlowC}),
         "element 0 at offset 4: the record would be longer than the largest record (200 bytes)"},
    };
    for (const Case &c : cases) {
        const Outcome r = tlvdump("--records " + c.args, text(cat({kFlowA, c.tail})));
        EXPECT_EQ(1, r.status) << c.what;
        EXPECT_EQ(at + c.err + stops, r.err) << c.what;
        EXPECT_EQ(0u, r.out.find("record 0 at offset 0: layout 16")) << c.what;
        EXPECT_EQ(std::string::npos, r.out.find("record 1")) << c.what;
    }
    // A 32-bit length beyond the layout's largest value.
    const Outcome wide = tlvdump("--records --check --layout 32",
                                 text(cat({wide_one(1, {7}), be32(1), be32(1), be32(0xFFFFFFFFu)})));
    EXPECT_EQ(1, wide.status);
    EXPECT_NE(std::string::npos, wide.err.find("record 1 at offset 13: element 0 at offset 4: length 4294967295 is "
                                               "longer than the layout allows"))
        << wide.err;
    // An empty stream holds no records, and nothing is wrong with it.
    const Outcome empty = tlvdump("--records --check", "");
    EXPECT_EQ(0, empty.status) << empty.err;
}

// --find takes a dotted path with --schema: the member it names, in every
// record and every element of an array on the way.
TEST(TlvdumpRecords, FindTakesDottedPaths) {
    const Row rows[] = {
        {"a nested message's field", "--find src.port " + kFlowSchema, kFlowA, 0, {"  [1] offset 12: src.port = 80\n"}, {}},
        {"in each element of an array", "--find hops.address " + kFlowSchema, kFlowA, 0,
         {"] offset 68: hops[0].address = c0 a8 00 01\n", "hops[1].address = c0 a8 00 02\n"}, {}},
        {"a group's member", "--find span.last " + kFlowSchema, kFlowA, 0, {"span.last = 200\n"}, {}},
        {"in a stream", "--records --find dst.port " + kFlowSchema, cat({kFlowA, kFlowC}), 0,
         {"record 1 at offset " + std::to_string(kFlowA.size()) + ": message flow", "dst.port = 443"}, {}},
        {"no such field", "--find src.nope " + kFlowSchema, kFlowA, 2,
         {}, {"tlvdump: --find src.nope: message endpoint has no field 'nope'\n"}, true},
        {"a scalar has no fields", "--find id.x " + kFlowSchema, kFlowA, 2, {}, {"--find id.x: id has no fields of its own"},
         true},
        {"a path needs --schema", "--find src.port", kFlowA, 2, {}, {"a field name needs --schema"}, true},
    };
    for (const Row &row : rows) expect_row(row);
    const Outcome found = tlvdump("--json --find src.port " + kFlowSchema, text(kFlowA));
    EXPECT_EQ(R"({"@message":"flow","@layout":"16","@byte_order":"network","src":{"port":80}})"
              "\n",
              found.out);
    const Outcome hops = tlvdump("--json --find hops.ttl " + kFlowSchema, text(kFlowA));
    EXPECT_EQ(json::parse(R"([{"ttl":64},{"ttl":63}])"), json::parse(hops.out)["hops"]) << hops.out;
}

// The stream is read in chunks and each record on its own: a stream of a
// thousand records of 60 KB takes no more memory than one of them.
TEST(TlvdumpRecords, MemoryStaysFlatOnALongStream) {
    const Bytes record = cat({be32(1), tlv(1, Bytes(60000, 0x5A))});
    std::string one = text(record), many;
    many.reserve(one.size() * 1000);
    for (int i = 0; i < 1000; ++i) many += one;
    // AddressSanitizer holds freed blocks back for a while (256 MB of them
    // by default): here it holds a few.
    const std::string run = "ASAN_OPTIONS=\"$ASAN_OPTIONS:quarantine_size_mb=4\" exec @TLVDUMP@ --records --json";
    const long small = peak_resident_kib(run, one, 0);
    const long large = peak_resident_kib(run, many, 0);
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LT(large - small, 4 * 1024) << small << " KiB for one record, " << large << " KiB for 1000";
}

}  // namespace
}  // namespace test_tlvdump_streams
