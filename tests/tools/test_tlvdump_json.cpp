// SPDX-License-Identifier: MIT
// tlvdump's JSON both ways: the --json listing read back with nlohmann-json,
// --from-json's output and refusals, and round trips through both for
// every layout and byte order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "support/byte_order.hpp"
#include "support/layout_access.hpp"
#include "tools/tlvdump_fixtures.hpp"
#include "tools/tlvdump_process.hpp"

namespace test_tlvdump_json {
namespace {

using namespace tlvdump_test;
using nlohmann::json;
using tlvtest::host_order;

// kRecord with its headers in host order.
const Bytes kHostRecord = host_order(kRecord, Bytes{2, 0, 0, 0, 1, 0, 1, 0, 0x7F, 2, 0, 2, 0, 0x12, 0x34});

// kRecord's elements in the raw form, with `extra` members in the document.
std::string record_json(const std::string &extra = "") {
    // `extra` goes in front of "elements", so each caller ends it with its own comma, as in
    // "count":3, and the empty default still gives valid JSON. The two elements make 15 bytes in
    // layout 16: a count of 4, then 4+1 and 4+2.
    return "{" + extra + "\"elements\":[{\"type\":1,\"value\":\"7f\"},{\"type\":2,\"value\":\"1234\"}]}";
}

// A document with one element whose members are `element`.
std::string one(const std::string &element, const std::string &extra = "") {
    // The braces around the element are supplied here, so `element` is a bare member list such as
    // "type":1. The result is itself a document, which lets callers put one inside another as the
    // value of "array".
    return "{" + extra + "\"elements\":[{" + element + "}]}";
}

// Runs the tool on `input` and parses its whole output as one JSON document. The status check does
// not stop the run, so a failing command first reports its arguments and its stderr; if the output
// is no JSON, the parse then throws and ends the test.
json listing(const std::string &args, const Bytes &input) {
    const Outcome r = tlvdump(args, text(input));
    EXPECT_EQ(0, r.status) << args << ": " << r.err;
    return json::parse(r.out);
}

TEST(TlvdumpJson, ListsTheArrayAndNestedArrays) {
    const json top = listing("--json --nested", kNesting);
    EXPECT_EQ("16", top["layout"]);
    EXPECT_EQ("network", top["byte_order"]);
    EXPECT_EQ(false, top["legacy"]);
    EXPECT_EQ(2u, top["count"]);
    // The size counts the whole array with its headers: 4 for the count, 4+15 for the first
    // element and 4+1 for the second make 28.
    EXPECT_EQ(kNesting.size(), top["size"]);
    const json &elements = top["elements"];
    ASSERT_EQ(2u, elements.size());
    // Comparing whole objects makes a member too many fail as well as one missing, while the order
    // of keys does not matter. "value" stays beside "array" and holds the same 15 bytes in hex.
    EXPECT_EQ(json::parse(R"({"index":0,"offset":4,"type":3,"length":15,"value":"00000002000100017f000200021234",
                              "array":{"layout":"16","byte_order":"network","legacy":false,"count":2,"size":15,
                              "elements":[{"index":0,"offset":4,"type":1,"length":1,"value":"7f"},
                                          {"index":1,"offset":9,"type":2,"length":2,"value":"1234"}]}})"),
              elements[0]);  // offsets within the nested array
    // The offset follows from the element before it: 4 for the count, 4 for its header and 15 for
    // its value give 23. There is no "array" member although --nested is given, as one byte cannot
    // hold even the four-byte count of an array.
    EXPECT_EQ(json::parse(R"({"index":1,"offset":23,"type":1,"length":1,"value":"7f"})"), elements[1]);

    // Without --nested, a value is only a value; --find keeps the indexes.
    const json found = listing("--json --find 1", kNesting);
    // The count has to hold before the lines below index the list: on a const json, operator[]
    // past the end is undefined behaviour instead of an exception.
    ASSERT_EQ(1u, found["elements"].size());
    EXPECT_EQ(1u, found["elements"][0]["index"]);
    EXPECT_FALSE(found["elements"][0].contains("array"));

    // Host order, 32-bit aligned, an empty value, a type above 2^31.
    const Bytes host32a = cat({tlvtest::host(uint32_t{1}), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}});
    // Only the count depends on the byte order of the machine. The type is four FF bytes and the
    // length four zero bytes, which read the same either way, so the expected values below hold on
    // every host.
    const json wide = listing("--format=json --layout 32a --host", host32a);
    EXPECT_EQ("32a", wide["layout"]);
    EXPECT_EQ("host", wide["byte_order"]);
    // The type must come through as unsigned: kept in a signed 32-bit integer, the same four bytes
    // would read -1.
    EXPECT_EQ(4294967295u, wide["elements"][0]["type"]);
    EXPECT_EQ("", wide["elements"][0]["value"]);

    // Padding that is not zero is listed, so that no byte is lost.
    const json padded = listing("--json --layout 16a", {0, 0, 0, 1, 0, 1, 0, 1, 0x7F, 0, 0xAB, 0});
    // A value of one byte is padded with three in layout 16a. One of them being non-zero is enough
    // for all three to be listed, since --from-json needs the full padding to write the bytes
    // back.
    EXPECT_EQ("00ab00", padded["elements"][0]["padding"]);
    // The same record with zero padding has no such member, so its absence stands for zeros.
    EXPECT_FALSE(listing("--json --layout 16a", {0, 0, 0, 1, 0, 1, 0, 1, 0x7F, 0, 0, 0})["elements"][0].contains("padding"));

    // Arrays nested deeper than the limit stay values.
    Bytes deep = {0, 0, 0, 0};
    // Each turn wraps the array so far as the single element of a new one, adding 4 bytes of count
    // and 4 of header: 4 bytes grow to 4 + 70 * 8 = 564. The header is made from the size before
    // wrapping, high byte first, and 564 is well within its 16-bit length.
    for (int level = 0; level < 70; ++level) {
        const Bytes header = {0, 1, static_cast<uint8_t>(deep.size() >> 8), static_cast<uint8_t>(deep.size())};
        deep = cat({be32(1), header, deep});
    }
    const json nest = listing("--json --nested", deep);
    const json *level = &nest;
    int depth = 0;
    // Steps down through the first element for as long as it was listed as an array. A pointer is
    // used because a reference could not be moved to the next level. With 70 wrappings, the array
    // 64 levels down still has an element to look at, so the walk ends at the listing's limit and
    // not at the empty array in the middle.
    for (; (*level)["elements"][0].contains("array"); ++depth) level = &(*level)["elements"][0]["array"];
    EXPECT_EQ(64, depth);
}

// A record in network order may hold an array kept in host order, as the
// demo's sample record does; on a big-endian host the two orders are one.
TEST(TlvdumpJson, NestedFindsTheOtherByteOrder) {
    // The outer header is in network order and gives type 3 and length 15, the size of
    // kHostRecord. Only the headers inside are turned round; the value bytes 12 34 are the same in
    // both forms.
    const Bytes outer = cat({be32(1), {0, 3, 0, 15}, kHostRecord});
    const json top = listing("--json --nested", outer);
    ASSERT_TRUE(top["elements"][0].contains("array"));
    const json &inner = top["elements"][0]["array"];
    // host_order picks its first argument on a big-endian host and its second on a little-endian
    // one. On a big-endian host the inner bytes equal kRecord, so they are reported in the order
    // of the outer array.
    EXPECT_EQ(host_order<std::string>("network", "host"), inner["byte_order"]);
    EXPECT_EQ(2u, inner["count"]);
    EXPECT_EQ("1234", inner["elements"][1]["value"]);

    // And the other way round: a host-order record holding a network-order one.
    const Bytes host_outer = cat({tlvtest::host(uint32_t{1}), tlvtest::host(uint16_t{3}), tlvtest::host(uint16_t{15}), kRecord});
    // The expectations are swapped against the case above: on a big-endian host the inner array
    // takes the outer order, here "host", and on a little-endian one it is found to be in network
    // order.
    EXPECT_EQ(host_order<std::string>("host", "network"),
              listing("--json --nested --host", host_outer)["elements"][0]["array"]["byte_order"]);
}

// An option wins over the document: --layout 16 replaces a "layout" of "32". Of the derived
// members, "length" and "count" are compared with the real values and refused when they differ,
// while "index", "offset" and "size" are accepted whatever they say: the row for members that
// agree gives 9, 99 and 0 where the array has 0, 4 and 9.
TEST(TlvdumpJson, FromJsonBehavesAsTheTableSays) {
    // The legacy header keeps a 16-bit type and a 16-bit length, each in a slot of four bytes
    // whose second half is filler. The filler string is split between them: of aabbccdd, aabb
    // follows the type and ccdd the length. Without a "filler" member both halves are zero, as
    // here.
    const Bytes legacy = {0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0x7F, 0, 0, 0};
    const Bytes padded = {0, 0, 0, 1, 0, 1, 0, 1, 0x7F, 0xAA, 0xBB, 0xCC};
    // These are two complete elements with their own braces, so the row using them writes the
    // surrounding list itself and does not go through one(), which would add a second pair.
    const std::string nested = "{\"type\":3,\"array\":" + record_json() + "},{\"type\":1,\"value\":\"7f\"}";
    std::string too_deep = record_json();
    // The innermost record ends up 65 arrays below the top, one more than the 64 levels allowed.
    for (int level = 0; level < 65; ++level) too_deep = one("\"type\":1,\"array\":" + too_deep);
    // Some expectations follow from the input's length. The unfinished document {"elements":[ has
    // 13 characters, so the error is at column 14, where the text ends. The value that is too long
    // has 2 * 65532 hex digits, one byte more than the 65531 that fit. In the document with "z"
    // given twice, "x" is an unknown key too, but the repeated key is what gets reported:
    // duplicates are refused at any depth, even inside members the tool does not know.
    const Row rows[] = {
        // What is written.
        {"raw form", "--from-json", bytes(record_json()), 0, {text(kRecord)}, {}},
        {"file operand", "--from-json @FILE@", bytes(record_json()), 0, {text(kRecord)}, {}},
        {"the document's layout", "--from-json", bytes(record_json("\"layout\":\"32\",")), 0, {text(kWide)}, {}},
        {"--layout replaces it", "--from-json --layout 16", bytes(record_json("\"layout\":\"32\",")), 0, {text(kRecord)}, {}},
        {"--host", "--from-json --host", bytes(record_json()), 0, {text(kHostRecord)}, {}},
        {"the document's byte order", "--from-json", bytes(record_json("\"byte_order\":\"host\",")), 0,
         {text(kHostRecord)}, {}},
        {"the legacy form", "--from-json", bytes(one("\"type\":1,\"value\":\"7f\"", "\"layout\":\"32a\",\"legacy\":true,")),
         0, {text(legacy)}, {}},
        {"--legacy", "--from-json --layout 32a --legacy", bytes(one("\"type\":1,\"value\":\"7f\"")), 0, {text(legacy)}, {}},
        {"legacy filler", "--from-json --layout 32a --legacy", bytes(one("\"type\":1,\"value\":\"7f\",\"filler\":\"aabbccdd\"")),
         0, {text({0, 0, 0, 1, 0, 1, 0xAA, 0xBB, 0, 1, 0xCC, 0xDD, 0x7F, 0, 0, 0})}, {}},
        {"padding", "--from-json --layout 16a", bytes(one("\"type\":1,\"value\":\"7f\",\"padding\":\"aabbcc\"")), 0,
         {text(padded)}, {}},
        {"a nested array instead of a value", "--from-json", bytes("{\"elements\":[" + nested + "]}"), 0,
         {text(kNesting)}, {}},
        {"derived members that agree", "--from-json",
         bytes(one("\"index\":9,\"offset\":99,\"type\":1,\"length\":1,\"value\":\"7f\"", "\"count\":1,\"size\":0,")),
         0, {text({0, 0, 0, 1, 0, 1, 0, 1, 0x7F})}, {}},
        {"no elements", "--from-json", bytes("{\"elements\":[]}"), 0, {text({0, 0, 0, 0})}, {}},
        // Usage.
        {"with --json", "--from-json --json", {}, 2, {}, {"--from-json cannot be combined with --json", kHint}, true},
        {"with --to", "--from-json --to 32", {}, 2, {}, {"--from-json cannot be combined with --to"}, true},
        {"with --hex", "--from-json --hex", {}, 2, {}, {"--from-json cannot be combined with --hex"}, true},
        {"-o alone", "-o x", {}, 2, {}, {"-o needs --from-json"}, true},
        {"-o without a name", "--from-json -o", {}, 2, {}, {"option '-o' needs a value"}, true},
        {"legacy in layout 16", "--from-json --legacy", {}, 2, {}, {"--legacy applies to layout 32a only"}, true},
        // Refusals name the JSON path; nothing is written.
        {"type too wide", "--from-json", bytes(one("\"type\":70000,\"value\":\"\"")), 1, {},
         {"tlvdump: .elements[0].type: 70000 does not fit u16\n"}, true},
        {"type too wide for the legacy form", "--from-json --layout 32a --legacy", bytes(one("\"type\":70000,\"value\":\"\"")),
         1, {}, {".elements[0].type: 70000 does not fit u16"}, true},
        {"type too wide for 32 bits", "--from-json --layout 32", bytes(one("\"type\":4294967296,\"value\":\"\"")), 1, {},
         {".elements[0].type: 4294967296 does not fit u32"}, true},
        {"negative type", "--from-json", bytes(one("\"type\":-1,\"value\":\"\"")), 1, {}, {".elements[0].type: -1 does not fit u16"}, true},
        {"fractional type", "--from-json", bytes(one("\"type\":1.5,\"value\":\"\"")), 1, {}, {".elements[0].type: 1.5 is not an integer"}, true},
        {"type as a string", "--from-json", bytes(one("\"type\":\"1\",\"value\":\"\"")), 1, {},
         {".elements[0].type: expected a number, not a string"}, true},
        {"type missing", "--from-json", bytes(one("\"value\":\"\"")), 1, {}, {".elements[0]: \"type\" is missing"}, true},
        {"elements missing", "--from-json", bytes("{}"), 1, {}, {"tlvdump: .: \"elements\" is missing"}, true},
        {"elements not an array", "--from-json", bytes("{\"elements\":{}}"), 1, {}, {".elements: expected an array, not an object"}, true},
        {"not an object", "--from-json", bytes("[]"), 1, {}, {".: expected an object, not an array"}, true},
        {"unknown key", "--from-json", bytes(record_json("\"colour\":1,")), 1, {}, {".colour: unknown key"}, true},
        {"unknown element key", "--from-json", bytes(one("\"type\":1,\"name\":\"x\"")), 1, {}, {".elements[0].name: unknown key"}, true},
        {"odd key", "--from-json", bytes(record_json("\"a b\":1,")), 1, {}, {"tlvdump: .[\"a b\"]: unknown key"}, true},
        {"key given twice", "--from-json", bytes(one("\"type\":1,\"type\":2,\"value\":\"\"")), 1, {},
         {".elements[0].type: key given twice"}, true},
        {"key given twice, anywhere", "--from-json", bytes("{\"elements\":[],\"x\":[{\"y\":[0,{\"z\":1,\"z\":2}]}]}"), 1, {},
         {"tlvdump: .x[0].y[1].z: key given twice"}, true},
        {"odd hex string", "--from-json", bytes(one("\"type\":1,\"value\":\"abc\"")), 1, {},
         {".elements[0].value: odd number of hex digits (3)"}, true},
        {"not hex", "--from-json", bytes(one("\"type\":1,\"value\":\"0g\"")), 1, {},
         {".elements[0].value: invalid hex digit 'g' at position 1"}, true},
        {"white space in hex", "--from-json", bytes(one("\"type\":1,\"value\":\"00 11\"")), 1, {},
         {".elements[0].value: invalid hex digit ' ' at position 2"}, true},
        {"value as a number", "--from-json", bytes(one("\"type\":1,\"value\":7")), 1, {},
         {".elements[0].value: expected a string, not a number"}, true},
        {"no bytes", "--from-json", bytes(one("\"type\":1")), 1, {}, {".elements[0]: \"value\" or \"array\" is needed"}, true},
        {"value and array differ", "--from-json", bytes(one("\"type\":1,\"value\":\"00\",\"array\":" + record_json())),
         1, {}, {".elements[0].array: not the bytes of .value"}, true},
        {"error in a nested array", "--from-json", bytes(one("\"type\":1,\"array\":" + one("\"type\":1.0"))), 1, {},
         {".elements[0].array.elements[0].type: 1.0 is not an integer"}, true},
        {"nested too deep", "--from-json", bytes(too_deep), 1, {}, {"arrays nested deeper than 64 levels"}, true},
        {"length disagrees", "--from-json", bytes(one("\"type\":1,\"length\":2,\"value\":\"00\"")), 1, {},
         {".elements[0].length: 2 disagrees with the length of the value (1)"}, true},
        {"count disagrees", "--from-json", bytes(record_json("\"count\":3,")), 1, {},
         {".count: 3 disagrees with the number of elements (2)"}, true},
        {"filler outside the legacy form", "--from-json --layout 32a", bytes(one("\"type\":1,\"value\":\"\",\"filler\":\"00000000\"")),
         1, {}, {".elements[0].filler: only the legacy form has header filler"}, true},
        {"filler of the wrong size", "--from-json --layout 32a --legacy", bytes(one("\"type\":1,\"value\":\"\",\"filler\":\"00\"")),
         1, {}, {".elements[0].filler: 1 bytes where the legacy form has 4"}, true},
        {"padding of the wrong size", "--from-json --layout 16a", bytes(one("\"type\":1,\"value\":\"7f\",\"padding\":\"00\"")),
         1, {}, {".elements[0].padding: 1 bytes where layout 16a pads a value of 1 bytes with 3"}, true},
        {"value too long", "--from-json", bytes(one("\"type\":1,\"value\":\"" + std::string(2 * 65532, 'a') + "\"")), 1,
         {}, {".elements[0].value: 65532 bytes do not fit layout 16 (values of at most 65531 bytes)"}, true},
        {"unknown layout", "--from-json", bytes(record_json("\"layout\":\"64\",")), 1, {},
         {".layout: \"64\" is not a layout (\"16\", \"32\", \"16a\" or \"32a\")"}, true},
        {"unknown byte order", "--from-json", bytes(record_json("\"byte_order\":\"big\",")), 1, {},
         {".byte_order: \"big\" is not a byte order"}, true},
        {"legacy in host order", "--from-json", bytes(record_json("\"layout\":\"32a\",\"byte_order\":\"host\",\"legacy\":true,")),
         1, {}, {".legacy: the legacy form needs layout \"32a\" in network order"}, true},
        {"legacy not a boolean", "--from-json", bytes(record_json("\"legacy\":0,")), 1, {},
         {".legacy: expected a boolean, not a number"}, true},
        {"not JSON", "--from-json", bytes("{\"elements\":["), 1, {}, {"tlvdump: JSON parse error at line 1, column 14"}, true},
        {"text after the document", "--from-json", bytes(record_json() + " {}"), 1, {}, {"JSON parse error at line 1"}, true},
        {"a comment", "--from-json", bytes("// x\n" + record_json()), 1, {}, {"JSON parse error at line 1, column 1"}, true},
        {"bad UTF-8", "--from-json", bytes(record_json("\"\xff\":1,")), 1, {}, {"JSON parse error", "UTF-8"}, true},
        {"empty input", "--from-json", {}, 1, {}, {"JSON parse error"}, true},
    };
    for (const Row &row : rows) expect_row(row);
}

// -o writes the whole array or leaves the file as it was, and leaves no
// scratch file behind.
TEST(TlvdumpJson, FromJsonReplacesTheOutputFileWhole) {
    // The commands are joined with &&, so status 0 means that all three succeeded. The output is
    // the 15 raw bytes of the record followed directly by the directory listing, in which a
    // leftover scratch file would show up as another name.
    Outcome r = shell("@TLVDUMP@ --from-json -o @DIR@/out.bin && cat @DIR@/out.bin && ls @DIR@", record_json());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(text(kRecord) + "out.bin\n", r.out);

    // The tool is followed by a semicolon because it is meant to fail and the checks after it must
    // still run; echo $? has to come first, while $? is still the tool's. The element has no value
    // either, yet the message is about its type, which is checked before the missing bytes.
    r = shell("echo old >@DIR@/out.bin && @TLVDUMP@ --from-json --output=@DIR@/out.bin; echo $?; cat @DIR@/out.bin; ls @DIR@",
              one("\"type\":70000"));
    EXPECT_EQ("1\nold\nout.bin\n", r.out);
    EXPECT_EQ("tlvdump: .elements[0].type: 70000 does not fit u16\n", r.err);

    // The directory "none" does not exist, so the file cannot be created. The message is matched
    // in two pieces because the path between them depends on the scratch directory.
    r = shell("@TLVDUMP@ --from-json -o@DIR@/none/out.bin", record_json());
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("tlvdump: cannot create ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("none/out.bin: No such file or directory")) << r.err;

    // A name of "-" sends the array to standard output.
    r = tlvdump("--from-json -o - ", record_json());
    EXPECT_EQ(text(kRecord), r.out);
}

// --json then --from-json gives back the bytes, for every layout and byte
// order, with and without --nested: empty values, the widest types, values
// that pad, a nested array in the same and in the other byte order, and
// padding and legacy header filler that are not zero.
template <class L>
void round_trips(const char *args, uint8_t net) {
    using Elements = std::vector<std::pair<uint32_t, Bytes>>;
    // A header of 8 bytes does not by itself mean 32-bit types: the legacy form has one too but
    // stores 16-bit types, so its widest is 0xFFFF like that of layout 16.
    const bool wide = L::header == 8 && std::string(L::name) != "Aligned32Legacy";
    const Bytes same = tlvtest::array_bytes<L>(Elements{{1, {0x7F}}, {2, {1, 2, 3, 4, 5}}}, net);
    // Built in the opposite byte order. Only the bytes are compared in the end, so the round trip
    // must hold whether or not the listing recognises this value as an array.
    const Bytes other = tlvtest::array_bytes<L>(Elements{{1, {0x7F}}}, static_cast<uint8_t>(!net));
    // The last value is a single byte on purpose: in the layouts aligned to four it leaves three
    // padding bytes at the end, which the change to array.back() below relies on.
    Bytes array = tlvtest::array_bytes<L>(
        Elements{{0, {}}, {wide ? 0xFFFFFFFFu : 0xFFFFu, bytes("alice")}, {3, same}, {4, other}, {5, {0xEE}}}, net);
    // The unchanged array is copied in before the edits below. Those edits add up, as each works
    // on the same `array` and then appends another copy.
    std::vector<Bytes> inputs = {array};
    if (L::align == 4) {
        array.back() = 0x55;  // the last padding byte
        inputs.push_back(array);
    }
    if (std::string(L::name) == "Aligned32Legacy") {
        // Bytes 0 to 3 are the count and 4 to 7 the type slot, with the type itself in 4 and 5, so
        // byte 6 is filler and changing it leaves the type alone.
        array[6] = 0x77;  // the first element's type slot, second half
        inputs.push_back(array);
        const Bytes nested = array;
        // Non-zero filler one level down: with --nested it has to survive in the listing of the
        // inner array as well.
        inputs.push_back(tlvtest::array_bytes<L>(Elements{{1, nested}}, net));
    }
    for (const Bytes &input : inputs) {
        for (const char *mode : {"--json", "--json --nested"}) {
            // --from-json gets no layout or order options, so the listing itself must carry
            // "layout", "byte_order" and "legacy". The status of a pipeline is that of its last
            // command; a failure of the first one shows up as input the second refuses or as bytes
            // that differ.
            const std::string script =
                std::string("@TLVDUMP@ ") + args + " " + mode + " @FILE@ | @TLVDUMP@ --from-json";
            const Outcome r = shell(script, text(input));
            EXPECT_EQ(0, r.status) << L::name << " " << args << " " << mode << ": " << r.err;
            EXPECT_EQ(text(input), r.out) << L::name << " " << args << " " << mode;
        }
    }
}

// The second argument has to match the options: 1 builds the input in network order, 0 in host
// order for --host. The legacy form is run in network order alone, since it is refused in host
// order.
TEST(TlvdumpJson, RoundTripsEveryLayout) {
    round_trips<tlvtest::Packed16>("--layout 16", 1);
    round_trips<tlvtest::Packed16>("--layout 16 --host", 0);
    round_trips<tlvtest::Aligned16>("--layout 16a", 1);
    round_trips<tlvtest::Aligned16>("--layout 16a --host", 0);
    round_trips<tlvtest::Packed32>("--layout 32", 1);
    round_trips<tlvtest::Packed32>("--layout 32 --host", 0);
    round_trips<tlvtest::Aligned32>("--layout 32a", 1);
    round_trips<tlvtest::Aligned32>("--layout 32a --host", 0);
    round_trips<tlvtest::Aligned32Legacy>("--layout 32a --legacy", 1);
}

// Whatever the text, --from-json ends with 0 or 1, never by a signal: every
// prefix of a sound document, and every byte of it turned into a quote
// (the fuzz target goes further).
TEST(TlvdumpJson, FromJsonExitsCleanlyOnAnyText) {
    const std::string sound = "{\"layout\":\"16a\",\"elements\":[{\"type\":3,\"array\":" + record_json() +
                              "},{\"type\":1,\"value\":\"7f\",\"padding\":\"000001\"}]}";
    std::vector<std::string> inputs;
    // Starts with the empty text and stops one byte short of the whole document.
    for (size_t n = 0; n < sound.size(); ++n) inputs.push_back(sound.substr(0, n));
    for (size_t i = 0; i < sound.size(); ++i) {
        std::string changed = sound;
        // Where the byte already is a quote nothing changes, so the sound document itself is among
        // the inputs too. The others break strings open or closed, leave keys unended or put
        // quotes in place of brackets and digits.
        changed[i] = '"';
        inputs.push_back(changed);
    }
    for (const std::string &input : inputs) {
        const Outcome r = tlvdump("--from-json", input);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << input << ": " << r.status << " " << r.err;
    }
}

// --from-json holds the document in memory, never more than some 80
// times its text, whatever its shape: 80 KB of nested arrays and 3,000
// nested objects with 300-byte keys (once 2.9 GB and 1.3 GB) stay far
// below 128 MiB; both are then refused for their content.
TEST(TlvdumpJson, FromJsonMemoryGrowsWithTheText) {
    const std::string key(300, 'k');
    std::string keys;
    // Each level adds 304 characters, the key of 300 and {"": around it, so the text comes to some
    // 915 KB. Eighty times that is about 73 MB, which leaves room below the limit.
    for (int i = 0; i < 3000; ++i) keys += "{\"" + key + "\":";
    keys += "0" + std::string(3000, '}');
    const std::pair<const char *, std::string> shapes[] = {
        {"deep arrays", std::string(40000, '[') + std::string(40000, ']')},
        {"deep objects with long keys", keys},
    };
    for (const auto &[what, document] : shapes) {
        // exec replaces the shell with the tool, so no shell stays around it while it is measured.
        // Neither document is an object with "elements", hence the status of 1.
        const long peak = peak_resident_kib("exec @TLVDUMP@ --from-json", document, 1);
        // Without this, a zero or negative result would pass the upper bound on its own. Both
        // figures are in KiB, so 128 * 1024 is 128 MiB.
        EXPECT_GT(peak, 0) << what;
        EXPECT_LT(peak, 128 * 1024) << what;
    }
}

// Memory running out while a document is read ends the tool with status 1
// and a message, not by a signal.
TEST(TlvdumpJson, FromJsonReportsRunningOutOfMemory) {
    // Both skips come before the text is built, so a build that cannot run under the limit does
    // not spend time on 16 MB of input.
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    if (TLVDUMP_EMULATED) GTEST_SKIP() << "the emulator needs more address space than the limit";
    // Eight million values, some 200 MB as a document.
    std::string wide = "[0";
    // Two characters for each value make a text of about 16 MB. That fits under the limit below;
    // the document made from it does not.
    for (int i = 1; i < 8000000; ++i) wide += ",0";
    wide += "]";
    // ulimit -v counts in KiB, so the address space is held to about 154 MB, and the limit carries
    // over to the tool through exec. With && the tool does not run at all if the limit cannot be
    // set.
    const Outcome r = shell("ulimit -v 150000 && exec @TLVDUMP@ --from-json @FILE@", wide);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("tlvdump: out of memory\n", r.err);
    EXPECT_EQ("", r.out);
}

}  // namespace
}  // namespace test_tlvdump_json
