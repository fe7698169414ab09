// SPDX-License-Identifier: MIT
// tlvdump on streams of framed records (--frames): each record listed with
// its index and offset, damaged frames reported with their offset and the
// bytes skipped while the records after them are still listed, a stream
// cut inside a frame reported as such, JSON Lines written back into
// frames, and memory bounded by the largest record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "stream/frame_stream.hpp"
#include "support/wire.hpp"
#include "tools/tlvdump_fixtures.hpp"
#include "tools/tlvdump_process.hpp"

namespace test_tlvdump_frames {
namespace {

using namespace tlvdump_test;
using nlohmann::json;
using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::frame_of;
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

const Bytes kA = frame_of(flow(1, {10, 0, 0, 1}));
const Bytes kB = frame_of(flow(2, {10, 0, 0, 2}));
const Bytes kC = frame_of(flow(3, {10, 0, 0, 3}));

std::vector<json> json_lines(const std::string &out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

Bytes flipped(Bytes b, size_t at) {
    b[at] ^= 0x10;
    return b;
}

std::string offset(const Bytes &before) { return std::to_string(before.size()); }

// A damaged frame in the middle loses its own record only: the records
// before and after it are listed, the damage is reported with its offset
// and the bytes skipped, and the exit status is 1.
TEST(TlvdumpFrames, ReportsDamageInTheMiddleAndListsTheRest) {
    const std::string b = offset(kA), c = std::to_string(kA.size() + kB.size());
    const std::string skipped = std::to_string(kB.size()) + " damaged bytes skipped\n";
    struct Case {
        const char *what;
        Bytes stream;
        std::string err;
        std::string third_at;  // the offset of the frame listed after the damage
    };
    const Case cases[] = {
        {"a byte of the record flipped", cat({kA, flipped(kB, 40), kC}), "tlvdump: at offset " + b + ": " + skipped, c},
        {"a byte of the length flipped", cat({kA, flipped(kB, 6), kC}), "tlvdump: at offset " + b + ": " + skipped, c},
        {"the sync word damaged", cat({kA, flipped(kB, 0), kC}), "tlvdump: at offset " + b + ": " + skipped, c},
        {"garbage between frames", cat({kA, Bytes(7, 0xF8), kC}),
         "tlvdump: at offset " + b + ": 7 damaged bytes skipped\n", std::to_string(kA.size() + 7)},
    };
    for (const Case &k : cases) {
        const Outcome listed = tlvdump("--frames", text(k.stream));
        EXPECT_EQ(1, listed.status) << k.what;
        EXPECT_EQ(k.err, listed.err) << k.what;
        EXPECT_EQ(0u, listed.out.find("record 0 at offset 0: layout 16, network order")) << k.what << listed.out;
        EXPECT_NE(std::string::npos, listed.out.find("record 1 at offset " + k.third_at + ": layout 16")) << k.what;
        EXPECT_NE(std::string::npos, listed.out.find("  [0] offset 4: type 1, length 4: 00 00 00 03")) << k.what;
        EXPECT_EQ(std::string::npos, listed.out.find("record 2")) << k.what;

        const Outcome checked = tlvdump("--frames --check " + kFlowSchema, text(k.stream));
        EXPECT_EQ(1, checked.status) << k.what;
        EXPECT_EQ(k.err, checked.err) << k.what;
        EXPECT_EQ("", checked.out) << k.what;
    }

    // A sound frame whose record strict decoding refuses, or which is no
    // array at all, is reported by its number and reading goes on.
    const Bytes refused = frame_of(flow(2, {10, 0}));
    const Bytes no_array = frame_of({0, 0, 0, 1, 0, 1});
    const Outcome schema = tlvdump("--frames " + kFlowSchema, text(cat({kA, refused, no_array, kC})));
    EXPECT_EQ(1, schema.status);
    EXPECT_EQ("tlvdump: record 1 at offset " + b + ": flow.src.addr: length 2 differs from 4 at offset 20\n"
              "tlvdump: record 2 at offset " + std::to_string(kA.size() + refused.size()) +
                  ": element 0 at offset 4: header runs past the end of the input (6 bytes)\n",
              schema.err);
    EXPECT_NE(std::string::npos,
              schema.out.find("record 3 at offset " + std::to_string(kA.size() + refused.size() + no_array.size()) +
                              ": message flow"))
        << schema.out;
    EXPECT_NE(std::string::npos, schema.out.find("  [0] offset 4: id = 3\n")) << schema.out;
}

// The end of the stream inside a frame is reported as such, after the
// records before it.
TEST(TlvdumpFrames, ReportsAStreamCutInsideAFrame) {
    for (const size_t kept : {size_t{1}, size_t{4}, size_t{15}, size_t{16}, kB.size() - 1}) {
        const Bytes cut(kB.begin(), kB.begin() + static_cast<long>(kept));
        const Outcome r = tlvdump("--frames --json", text(cat({kA, cut})));
        if (kept < 4) {  // less than a sync word: damaged bytes, not a frame
            EXPECT_EQ("tlvdump: at offset " + offset(kA) + ": " + std::to_string(kept) + " damaged bytes skipped\n",
                      r.err);
        } else {
            EXPECT_EQ("tlvdump: at offset " + offset(kA) + ": the stream ends inside a frame (" + std::to_string(kept) +
                          " bytes of it)\n",
                      r.err)
                << kept;
        }
        EXPECT_EQ(1, r.status) << kept;
        ASSERT_EQ(1u, json_lines(r.out).size()) << kept << r.out;
        EXPECT_EQ(0, json_lines(r.out)[0]["record"]) << kept;
    }
}

// --check says by its status alone whether every frame and record was
// sound; an empty stream has nothing wrong with it.
TEST(TlvdumpFrames, CheckStatus) {
    const Row rows[] = {
        {"sound frames", "--frames --check", cat({kA, kB, kC}), 0, {}, {}, true},
        {"sound frames by schema", "--frames --check " + kFlowSchema, cat({kA, kB}), 0, {}, {}, true},
        {"an empty stream", "--frames --check", {}, 0, {}, {}, true},
        {"a damaged frame", "--frames --check", cat({kA, flipped(kC, 20)}), 1, {}, {"damaged bytes skipped"}, true},
        {"bare records are no frames", "--frames --check", flow(1, {10, 0, 0, 1}), 1, {}, {"at offset 0: "}, true},
        {"a record above --max-record", "--frames --check --max-record 120", cat({kA, frame_of(Bytes(121, 0)), kC}), 1,
         {}, {"at offset " + offset(kA) + ": 137 damaged bytes skipped\n"}, true},
        {"frames and records", "--frames --records", {}, 2, {}, {"--records cannot be combined with --frames"}, true},
        {"frames in hex", "--frames --hex", {}, 2, {}, {"--frames cannot be combined with --hex"}, true},
        {"a record no frame carries", "--frames --max-record 2147483632", {}, 2, {},
         {"--max-record 2147483632: a frame carries at most 2147483631 bytes"}, true},
    };
    for (const Row &row : rows) expect_row(row);
}

// JSON Lines go back into frames: the listing of a framed stream read back
// gives the same frames, raw and by schema, and --to converts each record
// into a frame of its own.
TEST(TlvdumpFrames, JsonLinesRoundTrip) {
    const Bytes stream = cat({kA, kB, kC});
    const Outcome raw = shell("@TLVDUMP@ --frames --json | @TLVDUMP@ --from-json --frames", text(stream));
    EXPECT_EQ(0, raw.status) << raw.err;
    EXPECT_EQ(stream, bytes(raw.out));
    const Outcome named = shell(
        "@TLVDUMP@ --frames --json " + kFlowSchema + " | @TLVDUMP@ --from-json --frames " + kFlowSchema, text(stream));
    EXPECT_EQ(0, named.status) << named.err;
    EXPECT_EQ(stream, bytes(named.out));

    const Outcome listed = tlvdump("--frames --json --find src.port " + kFlowSchema, text(stream));
    const std::vector<json> lines = json_lines(listed.out);
    ASSERT_EQ(3u, lines.size()) << listed.out;
    EXPECT_EQ(2, lines[2]["@record"]);
    EXPECT_EQ(kA.size() + kB.size(), lines[2]["@offset"]);
    EXPECT_EQ(json::parse(R"({"port":80})"), lines[2]["src"]);

    // Bare records come from the same lines with --records.
    const Outcome bare = shell("@TLVDUMP@ --frames --json | @TLVDUMP@ --from-json --records", text(cat({kA, kB})));
    EXPECT_EQ(cat({flow(1, {10, 0, 0, 1}), flow(2, {10, 0, 0, 2})}), bytes(bare.out));

    const Outcome wide =
        shell("@TLVDUMP@ --frames --to 32 | @TLVDUMP@ --frames --layout 32 --to 16", text(cat({kA, kC})));
    EXPECT_EQ(0, wide.status) << wide.err;
    EXPECT_EQ(cat({kA, kC}), bytes(wide.out));
    const Outcome converted = tlvdump("--frames --to 32", text(cat({frame_of(kRecord), frame_of(kRecord)})));
    EXPECT_EQ(cat({frame_of(kWide), frame_of(kWide)}), bytes(converted.out));
}

// The reader's buffer holds one largest frame: five hundred records (some
// 460 times the buffer) take no more memory than one.
TEST(TlvdumpFrames, MemoryIsBoundedByTheLargestRecord) {
    const Bytes one = frame_of(cat({be32(1), tlv(1, Bytes(60000, 0x5A))}));
    std::string many;
    many.reserve(one.size() * 500);
    for (int i = 0; i < 500; ++i) many += text(one);
    const std::string run =
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:quarantine_size_mb=4\" exec @TLVDUMP@ --frames --json --max-record 65536";
    const long small = peak_resident_kib(run, text(one), 0);
    const long large = peak_resident_kib(run, many, 0);
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LT(large - small, 4 * 1024) << small << " KiB for one record, " << large << " KiB for 500";
}

}  // namespace
}  // namespace test_tlvdump_frames
