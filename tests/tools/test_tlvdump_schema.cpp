// SPDX-License-Identifier: MIT
// tlvdump --schema: the named, typed listings in text and JSON, --find by
// field name, --from-json in the named form and its refusals, and round
// trips through both for every kind of field in every layout.  The schemas
// are in tests/tools/schemas/.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/byte_order.hpp"
#include "support/wire.hpp"
#include "tools/tlvdump_fixtures.hpp"
#include "tools/tlvdump_process.hpp"

namespace test_tlvdump_schema {
namespace {

using namespace tlvdump_test;
using nlohmann::json;
using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::host_order;
using tlvtest::tlv;

// Runs tlvdump on hand-built arrays and JSON documents and compares its exit status, output and
// error text with what is expected. kFull and kFullJson are one record as bytes and as text:
// listing turns the first into the second, --from-json turns it back, and with() alters a single
// key for the refusals. A change to either constant, or to record.tlv, therefore has to be carried
// through to the other and to the literal offsets and counts in the tables. round_trip() carries a
// document to bytes, to JSON and to bytes again, so both directions are held to each other in
// layouts that have no hand-written array.
const std::string kSchemas = TLVDUMP_SCHEMAS_DIR "/";
// Must stay below kSchemas: strings with dynamic initialization are built in the order of their
// definitions within a file, and this one reads the other.
const std::string kRecordSchema = "--schema " + kSchemas + "record.tlv";

// The value of one element of corners, itself an array: a 4-byte count, 6 bytes for x and 8 for y,
// 18 bytes in all. y is passed unsigned but the schema reads it as signed, so 0xFFFFFFFE is listed
// as -2.
Bytes point(uint16_t x, uint32_t y) { return array_of({tlv(1, be16(x)), tlv(2, be32(y))}); }

// A record with a field of every kind, as the encoder sends it.
const Bytes kFull = array_of({
    tlv(1, be32(7)),                                  // id
    tlv(2, host_order(Bytes{0, 80}, Bytes{80, 0})),  // port, host order
    tlv(3, {0xFE}),                                   // delta = -2
    tlv(4, {'a', '"', '\n', 'b'}),                    // name
    tlv(5, {0xDE, 0xAD, 0xBE, 0xEF}),                 // cookie
    tlv(6, point(1, static_cast<uint32_t>(-2))),      // corners[0]
    tlv(6, point(3, 4)),                              // corners[1]
    tlv(7, {1, 0, 0, 0, 0xFF}),                       // flags
    tlv(8, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}),           // ratio = 1.5
    tlv(9, {0x3E, 0x80, 0, 0}),                       // scale = 0.25
    tlv(10, {0x80, 0, 0, 0, 0, 0, 0, 0}),             // low = -2^63
    tlv(11, {0, 0x20, 0, 0, 0, 0, 0, 1}),             // high = 2^53 + 1
    tlv(12, {0xAB}),                                  // blob (user-defined)
    tlv(13, be16(3)),                                 // hops
    tlv(13, be16(4)),
});

// The same record, named: what --json --schema prints of kFull.
const char kFullJson[] =
    R"({"@message":"record","@layout":"16","@byte_order":"network","id":7,"port":80,"delta":-2,)"
    R"("name":"a\"\nb","cookie":"deadbeef","corners":[{"x":1,"y":-2},{"x":3,"y":4}],)"
    R"("flags":{"flag":1,"mask":255},"ratio":1.5,"scale":0.25,"low":"-9223372036854775808",)"
    R"("high":"9007199254740993","blob":"ab","hops":[3,4]})";

// kFull's fields with one changed: a document for the refusals.
std::string with(const std::string &key, const std::string &value) {
    // nlohmann::json keeps its keys sorted, so the document that comes out is in alphabetical
    // order, not the schema's. --from-json has to find the fields by name whatever their order.
    json j = json::parse(kFullJson);
    // value is JSON text, so a string needs its own quotes: "7" with quotes inside it is a string,
    // 7 alone a number. A key that kFullJson lacks, such as colour or @raw, is added.
    j[key] = json::parse(value);
    return j.dump();
}

TEST(TlvdumpSchema, ListsAsTheTableSays) {
    // Mostly elements that cannot be shown as fields, each for another reason: id after port, an
    // unknown type, a wrong length, bytes that are not UTF-8, a value too short to be an array.
    // The two hops at the end show that the listing recovers. Their offsets follow from the sizes
    // before them: 4 + 6 + 8 + 5 + 6 + 5 + 6 = 40, then 46.
    const Bytes odd = array_of({tlv(2, be16(1)), tlv(1, be32(9)), tlv(42, {0xAB}), tlv(3, {1, 2}),
                                tlv(4, {0xFF}), tlv(6, {0, 0}), tlv(13, be16(5)), tlv(13, be16(6))});
    // A row gives a name, the arguments, the input, the exit status, and pieces of text expected
    // in the output and in the errors. Elements that do not fit the schema still give status 0; a
    // schema, message or array that cannot be used gives 1; options that do not go together, or a
    // --find name that means nothing, give 2. The odd row stops at "port = " because port is in
    // host order, so the bytes 00 01 read as 1 or 256 depending on the machine.
    const Row rows[] = {
        {"every field by name", kRecordSchema, kFull, 0,
         {"message record: layout 16, network order, ", "15 elements\n", "  [0] offset 4: id = 7\n",
          ": port = 80\n", ": delta = -2\n", R"(: name = "a\"\nb")", ": cookie = de ad be ef\n",
          ": corners[0] = point { x = 1, y = -2 }\n", ": corners[1] = point { x = 3, y = 4 }\n",
          ": flags = { flag = 1, mask = 255 }\n", ": ratio = 1.5\n", ": scale = 0.25\n",
          ": low = -9223372036854775808\n", ": high = 9007199254740993\n", ": blob = ab\n", ": hops[0] = 3\n",
          ": hops[1] = 4\n"}, {}},
        {"unmapped elements raw, with a note", kRecordSchema, odd, 0,
         {"[0] offset 4: port = ", "[1] offset 10: type 1, length 4: 00 00 00 09", "(id out of the order of record)",
          "type 42, length 1: ab", "(type 42 is not a field of record)", "(length 2 does not fit i8 (1 byte))",
          "(not UTF-8 text)", "(not an array of message point (layout 16, network order))",
          "[6] offset 40: hops[0] = 5\n", "[7] offset 46: hops[1] = 6\n"}, {}},
        {"a string that leaves no room for its NUL, raw", kRecordSchema,
         array_of({tlv(4, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'})}), 0,
         {"type 4, length 8: 61 62 63 64 65 66 67 68", "(length 8 does not fit string[8] with its NUL)"}, {}},
        {"--find by field name", kRecordSchema + " --find hops", kFull, 0, {": hops[0] = 3\n", ": hops[1] = 4\n"}, {}},
        {"--find by number", kRecordSchema + " --find 1", kFull, 0, {"[0] offset 4: id = 7\n"}, {}},
        {"--message names the message", "--schema " + kSchemas + "pair.tlv --message right", kRecord, 0,
         {"message right:", "[0] offset 4: y = 127\n", "(type 2 is not a field of right)"}, {}},
        {"host-order message, nested", "--schema " + kSchemas + "tree.tlv --host",
         array_of({tlv(1, host_order(Bytes{0, 0, 0, 1}, Bytes{1, 0, 0, 0}), false),
                   tlv(2, array_of({tlv(1, host_order(Bytes{0, 0, 0, 2}, Bytes{2, 0, 0, 0}), false)}, false), false)},
                  false),
         0, {"message node: layout 16, host order", ": value = 1\n", ": children[0] = node { value = 2, children = [] }"}, {}},
        // Refusals.
        {"no default message", "--schema " + kSchemas + "pair.tlv", kRecord, 1,
         {}, {"has several messages (left, right): name one with --message"}, true},
        {"unknown message", kRecordSchema + " --message nothing", kRecord, 1, {}, {"has no message 'nothing'"}, true},
        {"unknown field name", kRecordSchema + " --find nothing", kRecord, 2, {},
         {"--find nothing: message record has no field of that name"}, true},
        {"field name without schema", "--find hops", kRecord, 2, {}, {"a field name needs --schema"}, true},
        {"--message without schema", "--message record", kRecord, 2, {}, {"--message needs --schema"}, true},
        {"--schema with --to", kRecordSchema + " --to 32", kRecord, 2, {}, {"--schema cannot be combined with --to"}, true},
        {"schema errors as a compiler's", "--schema " + kSchemas + "broken.tlv", kRecord, 1, {},
         {"broken.tlv:2:36: type number 1 already used at line 2"}, true},
        {"unreadable schema", "--schema /no/such.tlv", kRecord, 1, {}, {"cannot read the schema '/no/such.tlv'"}, true},
        {"the array is still checked", kRecordSchema, {0, 0, 0, 1}, 1, {}, {"tlvdump: "}, true},
    };
    for (const Row &row : rows) expect_row(row);
}

TEST(TlvdumpSchema, PrintsJsonByName) {
    const Outcome full = tlvdump("--json " + kRecordSchema, text(kFull));
    // ASSERT, so that a failed run shows its error text instead of a long mismatch of the output.
    ASSERT_EQ(0, full.status) << full.err;
    // Compared as text, since parsing would sort the keys and hide a wrong order. A double cannot
    // hold 2^53 + 1 exactly, so a reader that keeps numbers as doubles would change it if it were
    // printed as a number.
    EXPECT_EQ(std::string(kFullJson) + "\n", full.out);  // in the schema's order, 2^53 + 1 as a string

    // Unmapped elements keep their place and bytes; absent fields are null.
    const Outcome odd = tlvdump("--json " + kRecordSchema, text(array_of({tlv(1, be32(7)), tlv(42, {0xAB})})));
    ASSERT_EQ(0, odd.status) << odd.err;
    // j is const, so operator[] cannot add a key: the document has to carry every field looked up
    // below, also those the array lacks.
    const json j = json::parse(odd.out);
    EXPECT_EQ(7, j["id"]);
    EXPECT_TRUE(j["name"].is_null());
    // An array field without elements is an empty list, not null like a single field.
    EXPECT_EQ(json::array(), j["hops"]);
    // Offset 12 is the 4-byte count plus the 8 bytes of id. index is the element's place in the
    // whole array, which is what lets --from-json put it back there.
    EXPECT_EQ(json::parse(R"([{"index":1,"offset":12,"type":42,"length":1,"value":"ab",
                               "note":"type 42 is not a field of record"}])"),
              j["@raw"]);

    const Outcome found = tlvdump("--json --find cookie " + kRecordSchema, text(kFull));
    // With --find the other fields are left out altogether rather than printed as null, while the
    // three @ keys stay.
    EXPECT_EQ(R"({"@message":"record","@layout":"16","@byte_order":"network","cookie":"deadbeef"})"
              "\n",
              found.out);
}

// Nearly all rows change one key of a document that is otherwise accepted, so the refusal can only
// come from that key. The error text starts with the path to the value: .corners[1].x for a
// member, .["@raw"][0] where the key is not a plain name, and a lone dot for the document itself.
TEST(TlvdumpSchema, RefusesDocumentsAsTheTableSays) {
    const std::string from = "--from-json " + kRecordSchema;
    // The @raw rows depend on kFull having 15 elements, 0 to 14. Index 15 puts a second id right
    // after them, which is a duplicate; index 99 is refused because the fields and the one raw
    // element make 16. The numeric rows lie outside their type: 128 is one above the largest i8,
    // 18446744073709551616 is 2^64, one above the largest u64.
    const Row rows[] = {
        {"number out of range", from, bytes(with("id", "9000000000")), 1, {}, {"tlvdump: .id: 9000000000 does not fit u32\n"}, true},
        {"negative unsigned", from, bytes(with("port", "-1")), 1, {}, {".port: -1 does not fit u16"}, true},
        {"signed range", from, bytes(with("delta", "128")), 1, {}, {".delta: 128 does not fit i8"}, true},
        {"not an integer", from, bytes(with("id", "1.5")), 1, {}, {".id: 1.5 is not an integer"}, true},
        {"wrong type", from, bytes(with("id", R"("7")")), 1, {}, {".id: expected a number, not a string"}, true},
        {"nested path", from, bytes(with("corners", R"([{"x":1,"y":2},{"x":70000,"y":0}])")), 1, {},
         {".corners[1].x: 70000 does not fit u16"}, true},
        {"group member", from, bytes(with("flags", R"({"flag":1})")), 1, {}, {".flags: \"mask\" is missing"}, true},
        {"missing key", from, bytes(R"({"id":7})"), 1, {}, {".: \"port\" is missing"}, true},
        {"unknown key", from, bytes(with("colour", "1")), 1, {}, {".colour: unknown key"}, true},
        {"string too long", from, bytes(with("name", R"("123456789")")), 1, {},
         {".name: a string of 9 bytes does not fit string[8] with its NUL"}, true},
        {"string without room for its NUL", from, bytes(with("name", R"("12345678")")), 1, {},
         {".name: a string of 8 bytes does not fit string[8] with its NUL"}, true},
        {"string holding a NUL", from, bytes(with("name", R"("a\u0000b")")), 1, {}, {".name: the string holds a NUL"},
         true},
        {"odd-length hex", from, bytes(with("cookie", R"("abc")")), 1, {}, {".cookie: odd number of hex digits"}, true},
        {"bytes too long", from, bytes(with("cookie", R"("0102030405")")), 1, {}, {".cookie: 5 bytes where bytes[4] needs 4"}, true},
        {"bytes too short", from, bytes(with("cookie", R"("0102")")), 1, {}, {".cookie: 2 bytes where bytes[4] needs 4"},
         true},
        {"a raw element given as a field again", from,
         bytes(with("@raw", R"([{"index":15,"type":1,"value":"00000001"}])")), 1, {},
         {R"(.["@raw"][0]: given twice, which strict decoding refuses)"}, true},
        {"a raw element of a field's type, wrong length", from,
         bytes(with("@raw", R"([{"index":2,"type":13,"value":"010203"}])")), 1, {},
         {R"(.["@raw"][0]: length 3 differs from 2, which strict decoding refuses)"}, true},
        {"a tree: an element of children[] with children, not the last",
         "--from-json --schema " + kSchemas + "tree.tlv",
         bytes(R"({"value":0,"children":[{"value":1,"children":[{"value":2,"children":[]}]},)"
               R"({"value":3,"children":[]}]})"),
         1, {}, {".children[0]: a tree: an element of children with elements of its own that is not the last"}, true},
        {"fixed array too long", from, bytes(with("corners", R"([null,null,null])")), 1, {},
         {".corners: 3 elements where corners holds 2"}, true},
        {"f32 range", from, bytes(with("scale", "1e300")), 1, {}, {".scale: 1e+300 does not fit f32"}, true},
        {"64-bit string", from, bytes(with("high", R"("18446744073709551616")")), 1, {},
         {".high: 18446744073709551616 does not fit u64"}, true},
        {"raw element index", from, bytes(with("@raw", R"([{"index":99,"type":42,"value":""}])")), 1, {},
         {"index 99 beyond the 16 elements of the array"}, true},
        {"a deep value for @message, not shown back", from,
         bytes("{\"@message\":" + std::string(100000, '[') + std::string(100000, ']') + "}"), 1, {},
         {R"(.["@message"]: expected a string, not an array)"}, true},
        {"other message", from + " --message point", bytes(kFullJson), 1, {},
         {R"(.["@message"]: "record" where the message is point)"}, true},
    };
    // Every row expects status 1: the command line is in order and the document is at fault.
    for (const Row &row : rows) expect_row(row);

    // Nothing is written on a refusal, not even an empty file.
    const Outcome refused = shell("@TLVDUMP@ " + from + " -o @DIR@/out; echo $?; ls @DIR@", with("id", "-7"));
    // The 1 is tlvdump's status, printed by echo, as the shell's own status would be that of ls.
    // ls adds nothing when the directory is empty; a file created before the refusal would show up
    // here as a second line.
    EXPECT_EQ("1\n", refused.out);
    EXPECT_NE(std::string::npos, refused.err.find(".id: -7 does not fit u32")) << refused.err;
}

// A document is made into bytes and listed back; the listing made into
// bytes again gives the same bytes.
Bytes round_trip(const std::string &schema, const std::string &format, const std::string &document) {
    // format has to win over the document: kFullJson says layout 16 in network order, whatever is
    // asked for here.
    const Outcome made = tlvdump("--from-json --schema " + kSchemas + schema + " " + format, document);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so only
    // compile in void functions.
    EXPECT_EQ(0, made.status) << format << ": " << made.err;
    // The second tlvdump gets no format. It has to take layout and byte order from the @layout and
    // @byte_order that the first one printed, so losing either makes the comparison below fail.
    const Outcome back = shell("@TLVDUMP@ --json --schema " + kSchemas + schema + " " + format +
                                   " | @TLVDUMP@ --from-json --schema " + kSchemas + schema,
                               made.out);
    EXPECT_EQ(0, back.status) << format << ": " << back.err;
    EXPECT_EQ(made.out, back.out) << format;
    return bytes(made.out);
}

TEST(TlvdumpSchema, RoundTripsEveryFieldInEveryLayout) {
    // Only this layout is compared with bytes written by hand; for the others round_trip()'s own
    // expectations are the whole test.
    EXPECT_EQ(kFull, round_trip("record.tlv", "", kFullJson));
    for (const char *format : {"--layout 32", "--layout 16a", "--layout 32a", "--layout 16 --host",
                               "--layout 32a --host", "--legacy --layout 32a"})
        round_trip("record.tlv", format, kFullJson);

    // A fixed array holding fewer elements than it can sends those it
    // holds: kFull without its second corner, one element fewer.
    const Bytes one_corner = round_trip("record.tlv", "", with("corners", R"([{"x":1,"y":-2}])"));
    // One corner takes a 4-byte header and the 18 bytes of its point, so 153 bytes become 131.
    EXPECT_EQ(kFull.size() - 4 - point(3, 4).size(), one_corner.size());
    // The count is a big-endian 32-bit number at the start, so its lowest byte is at index 3: 15
    // becomes 14.
    EXPECT_EQ(kFull[3] - 1, one_corner[3]);  // the element count

    // Elements the message does not map, out of order or with padding that
    // is not zero come back where they were (strict decoding takes them;
    // what it refuses, --from-json refuses: RefusesDocumentsAsTheTableSays).
    const Bytes odd = array_of({tlv(2, be16(1)), tlv(1, be32(9)), tlv(42, {0xAB}), tlv(13, be16(5)),
                                tlv(13, be16(6)), tlv(3, {0xFE})});
    // id comes after port here, so it travels in @raw with index 1 and has to land between port
    // and type 42 again, not in the schema's order.
    const Outcome back = shell("@TLVDUMP@ --json " + kRecordSchema + " | @TLVDUMP@ --from-json " + kRecordSchema,
                               text(odd));
    EXPECT_EQ(0, back.status) << back.err;
    EXPECT_EQ(odd, bytes(back.out));
    // One port element in an aligned layout: its value ends at offset 10, and two bytes of
    // padding, here 0xEE, fill up to 12. Writing zeros as padding would lose them.
    const Bytes padded = cat({be32(1), {0, 2, 0, 2, 0, 7, 0xEE, 0xEE}});
    const Outcome aligned = shell("@TLVDUMP@ --json --layout 16a " + kRecordSchema + " | @TLVDUMP@ --from-json " +
                                      kRecordSchema, text(padded));
    EXPECT_EQ(padded, bytes(aligned.out)) << aligned.err;
}

// node { value, children[] }, `levels` messages deep.
std::string tree(int levels) {
    std::string doc;
    // The first loop opens the messages and the second closes them, so tree(2) is
    // {"value":0,"children":[{"value":1,"children":[]}]}. The innermost value is levels - 1.
    for (int i = 0; i < levels; ++i) doc += R"({"value":)" + std::to_string(i) + R"(,"children":[)";
    for (int i = 0; i < levels; ++i) doc += "]}";
    return doc;
}

TEST(TlvdumpSchema, ExpandsNestedMessagesToTheLimit) {
    // The limit counts nested messages and not the top one, so 65 levels are the most that pass
    // and 66 the fewest that are refused.
    const Bytes deepest = round_trip("tree.tlv", "", tree(65));  // the top and 64 nested levels
    const Outcome listed = tlvdump("--schema " + kSchemas + "tree.tlv", text(deepest));
    // 64 is the innermost value, so finding it shows that the listing expanded every level.
    EXPECT_NE(std::string::npos, listed.out.find("value = 64")) << listed.out;

    const Outcome refused = tlvdump("--from-json --schema " + kSchemas + "tree.tlv", tree(66));
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("messages nested deeper than 64 levels")) << refused.err;
    EXPECT_EQ("", refused.out);

    // One level more, made in the raw form: listed, the innermost raw.
    const Outcome raw = shell("@TLVDUMP@ --json --nested --host | @TLVDUMP@ --from-json --host", text(deepest));
    // Without a schema nothing says that node is in host order, so both commands need --host.
    ASSERT_EQ(0, raw.status) << raw.err;
    // A node without a value whose only child is deepest: count 1, type 2, the length, then the
    // 1036 bytes of deepest (12 for the innermost level, 16 for each of the 64 around it). Count
    // and header are written in host order, like the arrays inside; the length is split by hand
    // into its low and high byte for little-endian machines.
    const Bytes wrapped = cat({host_order(Bytes{0, 0, 0, 1}, Bytes{1, 0, 0, 0}),
                               host_order(Bytes{0, 2}, Bytes{2, 0}),
                               host_order(be16(static_cast<uint16_t>(deepest.size())),
                                          Bytes{static_cast<uint8_t>(deepest.size()),
                                                static_cast<uint8_t>(deepest.size() >> 8)}),
                               deepest});
    const Outcome deeper = tlvdump("--schema " + kSchemas + "tree.tlv", text(wrapped));
    // The same depth that --from-json refuses is no error when listing: the level past the limit
    // is shown raw with a note, and the status stays 0.
    EXPECT_EQ(0, deeper.status) << deeper.err;
    EXPECT_NE(std::string::npos, deeper.out.find("(message node nested deeper than 64 levels)")) << deeper.out;
}

}  // namespace
}  // namespace test_tlvdump_schema
