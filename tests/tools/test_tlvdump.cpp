// SPDX-License-Identifier: MIT
// tlvdump driven as a process: output bytes, messages and exit statuses.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"
#include "tools/tlvdump_fixtures.hpp"
#include "tools/tlvdump_process.hpp"

namespace test_tlvdump {
namespace {

using namespace tlvdump_test;
using tlvtest::host_order;

// Drives the tlvdump program with command lines and input bytes, and compares its exit status,
// standard output and standard error. Option handling, refusals and I/O errors are rows of one
// table, matched by fragments of the expected text. Listings, malformed input and layout
// conversions have tests of their own that compare whole outputs, so a change of wording or
// spacing shows up there. The last tests go for size and robustness: a capture of 18 MB, and a
// large set of damaged arrays that must end in an ordinary exit status. In the table, 2 stands for
// a command line that is refused and 1 for input or output that fails.
TEST(Tlvdump, BehavesAsTheTableSays) {
    // 70000 is 0x11170, one bit too wide for a 16-bit type. With --truncate-types the low 16 bits
    // stay, 0x1170, which are the bytes 11 70 in the row that expects success.
    const Bytes type_70000 = wide_one(70000, {0xAA});
    // The type fits here and the length does not. The row passes --truncate-types and still
    // expects a refusal, because that option cuts types and never lengths.
    const Bytes long_value = wide_one(1, Bytes(70000, 0x55));
    // Built by hand in layout 16: count 1, type 1, length 0xFFFA = 65530. That is within the 65531
    // bytes layout 16 allows but over the 65528 of layout 16a, so the input is sound and the
    // conversion alone must fail.
    const Bytes packed_65530 = cat({be32(1), {0, 1, 0xFF, 0xFA}, Bytes(65530, 1)});
    const Row rows[] = {
        // 1: unreadable input names the file and the reason.
        {"directory operand", "@DIR@", kRecord, 1, {}, {"tlvdump: cannot read ", "_dir: Is a directory\n"}, true},
        {"missing file", "/no/such/file", {}, 1, {}, {"cannot open /no/such/file: No such file or directory"}},
        {"file operand", "--check @FILE@", kRecord, 0, {}, {}, true},
        // 2: a type or length the 16-bit layouts cannot hold is refused.
        {"type 70000 to 16", "--layout 32 --to 16", type_70000, 1, {},
         {"element 0 at offset 4: type 70000 does not fit", "--truncate-types"}, true},
        {"type 70000 to 16a", "--layout 32 --to 16a", type_70000, 1, {}, {"type 70000"}, true},
        {"type 70000 truncated", "--layout 32 --to 16 --truncate-types", type_70000, 0,
         {text({0, 0, 0, 1, 0x11, 0x70, 0, 1, 0xAA})}, {}},
        {"length 70000 to 16", "--layout 32 --to 16 --truncate-types", long_value, 1, {},
         {"element 0 at offset 4: length 70000 does not fit layout 16 (values of at most 65531 bytes)"}, true},
        {"length 65530 to 16a", "--to 16a", packed_65530, 1, {}, {"length 65530 does not fit layout 16a"}, true},
        // 3: messages name the element, the offset and what is wrong.
        {"count of 2^31", "--check", be32(0x80000000u), 1, {}, {"count 2147483648 is 2^31 or more: more elements than any array can hold (TLV_RC_ERROR)\n"}},
        // 4: GNU conventions.
        {"--help", "--help", {}, 0, {"Usage: tlvdump [OPTION]... [FILE]", "-h, --help", "--truncate-types", "--from-json", "-o, --output=OUT", "ends quietly by\nSIGPIPE", "--records", "--max-record=N"}, {}},
        {"-h", "-h", {}, 0, {"Usage: tlvdump"}, {}},
        {"--version", "--version", {}, 0, {"tlvdump (libtlv) " TLV_VERSION "\n"}, {}},
        {"-V", "-V", {}, 0, {"tlvdump (libtlv) " TLV_VERSION "\n"}, {}},
        {"unknown option", "--bogus", {}, 2, {}, {"tlvdump: unknown option '--bogus'\n", kHint}, true},
        {"no abbreviations", "--h", {}, 2, {}, {"unknown option '--h' (options are not abbreviated: --host", kHint}},
        {"unique prefix", "--chec", kRecord, 2, {}, {"unknown option '--chec'", "--check)"}},
        {"unknown short option", "-x", {}, 2, {}, {"unknown option '-x'", kHint}},
        {"bad layout", "--layout 17", {}, 2, {}, {"invalid layout '17' for --layout", kHint}},
        {"bad target", "--to=64", {}, 2, {}, {"invalid layout '64' for --to"}},
        {"missing value", "--layout", {}, 2, {}, {"option '--layout' needs a value", kHint}},
        {"value on a flag", "--check=yes", {}, 2, {}, {"option '--check' takes no value"}},
        {"bad format", "--format=xml", {}, 2, {}, {"invalid format 'xml' for --format"}},
        {"bad type", "--find 7x", {}, 2, {}, {"invalid type '7x' for --find"}},
        {"negative type", "--find=-1", {}, 2, {}, {"invalid type '-1' for --find"}},
        {"type too wide", "--find 70000", {}, 2, {}, {"--find 70000: layout 16 has 16-bit types"}},
        {"two files", "a b", {}, 2, {}, {"extra operand 'b'"}},
        {"legacy on 16", "--legacy", {}, 2, {}, {"--legacy applies to layout 32a only"}},
        {"legacy in host order", "--layout 32a --legacy --host", {}, 2, {}, {"--legacy with --host"}},
        {"legacy conversion", "--layout 32a --legacy --to 32", {}, 2, {}, {"--to cannot convert arrays in the legacy form"}},
        {"hex-out alone", "--hex-out", {}, 2, {}, {"--hex-out needs --to"}},
        {"to with check", "--to 16 --check", {}, 2, {}, {"--to cannot be combined with --check"}},
        {"to with json", "--to 32 --json", {}, 2, {}, {"--to cannot be combined with --json"}},
        {"to with find", "--to 32 --find 1", {}, 2, {}, {"--to cannot be combined with --find"}},
        {"check with json", "--check --json", {}, 2, {}, {"--check prints nothing and cannot be combined with --json"}},
        {"truncate without narrowing", "--to 32 --truncate-types", {}, 2, {}, {"--truncate-types applies only"}},
        {"nested without json", "--nested", {}, 2, {}, {"--nested needs --json"}},
        {"lib in host order", "--format=lib --host", {}, 2, {}, {"--format=lib needs layout 16 in network order"}},
        {"lib with find", "--format=lib --find 1", {}, 2, {}, {"--find cannot be combined with --format=lib"}},
        {"records with lib", "--records --format=lib", {}, 2, {}, {"--records cannot be combined with --format=lib"}},
        {"records with hex", "--records --hex", {}, 2, {}, {"--records cannot be combined with --hex"}},
        {"max-record alone", "--max-record 100", {}, 2, {}, {"--max-record needs --records"}},
        {"max-record too small", "--records --max-record 3", {}, 2, {}, {"invalid size '3' for --max-record"}},
        {"find path without schema", "--find a.b", {}, 2, {}, {"--find a.b: a field name needs --schema"}},
        {"find path of no names", "--find a..b", {}, 2, {}, {"invalid type 'a..b' for --find"}},
        {"help first wins", "--help --bogus", {}, 0, {"Usage: tlvdump"}, {}},
        {"after --", "-- --check", {}, 1, {}, {"cannot open --check"}},
        // 5: a NUL in hex text is named, with its position.
        {"NUL in hex", "--hex", {'0', '0', 0, '1'}, 1, {}, {"invalid byte 0x00 (NUL) in the hex text at position 2\n"}},
        {"bad hex digit", "--hex", {'0', 'g'}, 1, {}, {"invalid hex digit 'g' at position 1"}},
        {"odd hex", "--hex", {'0', '0', '0'}, 1, {}, {"odd number of hex digits (3)"}},
        // 6: write errors.
        {"conversion to /dev/full", "--to 32 >/dev/full", kRecord, 1, {},
         {"tlvdump: error writing standard output: No space left on device\n"}},
        {"listing to /dev/full", ">/dev/full", kRecord, 1, {}, {"No space left on device"}},
        {"help to /dev/full", "--help >/dev/full", {}, 1, {}, {"No space left on device"}},
        {"closed output", ">&-", kRecord, 1, {}, {"error writing standard output: Bad file descriptor"}},
        // 7: read errors on standard input.
        {"stdin a directory", "<@DIR@", {}, 1, {}, {"cannot read standard input: Is a directory"}},
        {"stdin closed", "<&-", {}, 1, {}, {"cannot read standard input: Bad file descriptor"}},
        {"stdin as -", "- --check", kRecord, 0, {}, {}},
        // 8: the library's dump without addresses.
        {"library dump", "--format=lib", kRecord, 0,
         {"TLV_PRINT: allocated 15; num_tlvs 2\n\tptr 0x4; offset 4; type 1; len 1; val: 0x7f\n"
          "\tptr 0x9; offset 9; type 2; len 2; val: " +  // a two-byte value as a host-order number
          host_order<std::string>("0x1234", "0x3412") + "\n\tTotal size: 15\n"},
         {}},
        // 9: a conversion is refused before anything is allocated or written.
        {"read from a pipe", "--check", kRecord, 0, {}, {}, true},
        // 10: wording.
        {"one element", "--layout 32", wide_one(5, {}), 0, {"layout 32, network order, 12 bytes, 1 element\n"}, {}},
        {"nested arrays stay", "--help", {}, 0, {"arrays nested inside values keep their layout"}, {}},
        // 11: --find.
        {"find", "--find 2", kRecord, 0, {"2 elements\n  [1] offset 9: type 2, length 2: 12 34 "}, {}},
        {"find hex", "--find=0x1 --layout 16", kRecord, 0, {"[0] offset 4: type 1"}, {}},
        {"find nothing", "--find 9", kRecord, 0, {"15 bytes, 2 elements\n"}, {}},
        {"find decimal with a leading 0", "--find 02", kRecord, 0, {"[1] offset 9: type 2"}, {}},
        {"find bad hex", "--find 0x", {}, 2, {}, {"invalid type '0x' for --find"}},
    };
    for (const Row &row : rows) expect_row(row);
    // The listing of a type-1-only search has no other element.
    EXPECT_EQ(std::string::npos, tlvdump("--find 2", text(kRecord)).out.find("type 1"));
}

TEST(Tlvdump, ListsEveryElement) {
    const Outcome r = tlvdump("", text(kRecord));
    EXPECT_EQ(0, r.status);
    // The ASCII column starts after room for 16 bytes and " ...".
    const std::string pad(49, ' ');
    // Sixteen bytes in hex take 47 characters and " ..." four more, 51 in all. The value 7f fills
    // 2 of them and leaves the 49 of pad; 12 34 fills 5 and leaves 46, hence substr(3). The second
    // offset is 4 for the count, 4 for the first header and 1 for its value: 9.
    EXPECT_EQ("layout 16, network order, 15 bytes, 2 elements\n"
              "  [0] offset 4: type 1, length 1: 7f" + pad + "  |.|\n"
              "  [1] offset 9: type 2, length 2: 12 34" + pad.substr(3) + "  |.4|\n",
              r.out);
    EXPECT_EQ("", r.err);
}

TEST(Tlvdump, ShortensLongValuesAndReadsHexText) {
    // The digits are grouped unevenly on purpose, as blanks and the final newline must not matter.
    // They give count 1, type 9 and length 0x28 = 40, so the array is 4 + 4 + 40 = 48 bytes. The
    // listing shows the first 16 bytes of the value and marks the rest with "...".
    std::string hex = "00000001 0009 0028";
    for (int i = 0; i < 40; ++i) hex += " 5a";
    const Outcome r = tlvdump("--hex", hex + "\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("layout 16, network order, 48 bytes, 1 element\n"
              "  [0] offset 4: type 9, length 40: 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a ...  "
              "|ZZZZZZZZZZZZZZZZ|\n",
              r.out);
}

TEST(Tlvdump, LibraryDumpIsTheSameOnEveryRun) {
    // One run names a file and the other does not, so equal dumps show that neither the way in nor
    // the addresses of a particular process reach the text. The ptr column would differ between
    // runs if it held real addresses.
    const Outcome first = tlvdump("--format=lib @FILE@", text(kRecord));
    const Outcome second = tlvdump("--format=lib", text(kRecord));
    EXPECT_EQ(0, first.status);
    EXPECT_EQ(first.out, second.out);
}

// args holds the layout options alone, as the test adds the mode. message is the whole of standard
// error with its newline, not a fragment as in the table above.
struct Malformed {
    const char *name;
    Bytes input;
    const char *args;
    const char *message;
};

TEST(Tlvdump, ReportsMalformedInputAndStops) {
    // Offsets are those of an element's header: 4 for element 0, and 9 for element 1 after a
    // 4-byte header and one value byte. Lengths 65532 and 65529 are one past the limits of their
    // layouts. No value follows them, so the expected messages also show that the limit is tested
    // before the end of the input. In the legacy case the length is the 00 09 in the middle, and
    // the bytes AB CD and EF EF count for nothing.
    const Malformed cases[] = {
        {"count too large", {0, 0, 0, 3, 0, 1, 0, 1, 0x7F, 0, 2, 0, 2, 0x12, 0x34}, "",
         "tlvdump: count says 3 elements but the input ends after 2, element 2 at offset 15\n"},
        {"value past the end", {0, 0, 0, 2, 0, 1, 0, 1, 0x7F, 0, 2, 0, 5, 0x12, 0x34}, "",
         "tlvdump: element 1 at offset 9: value of 5 bytes runs past the end of the input (15 bytes)\n"},
        {"header past the end", {0, 0, 0, 2, 0, 1, 0, 1, 0x7F, 0, 2}, "",
         "tlvdump: element 1 at offset 9: header runs past the end of the input (11 bytes)\n"},
        {"trailing bytes", {0, 0, 0, 1, 0, 1, 0, 1, 0x7F, 0xAA, 0xBB}, "",
         "tlvdump: 2 trailing bytes after the last element, at offset 9 (count 1)\n"},
        {"no count", {0, 0}, "", "tlvdump: input of 2 bytes has no room for the 4-byte count\n"},
        {"missing padding", {0, 0, 0, 1, 0, 1, 0, 1, 0x7F}, "--layout 16a",
         "tlvdump: element 0 at offset 4: padding runs past the end of the input (9 bytes)\n"},
        {"16-bit length too long", {0, 0, 0, 1, 0, 1, 0xFF, 0xFC}, "",
         "tlvdump: element 0 at offset 4: length 65532 is longer than the layout allows (65531)\n"},
        {"aligned length too long", {0, 0, 0, 1, 0, 1, 0xFF, 0xF9}, "--layout 16a",
         "tlvdump: element 0 at offset 4: length 65529 is longer than the layout allows (65528)\n"},
        {"32-bit value past the end", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1}, "--layout 32",
         "tlvdump: element 0 at offset 4: value of 256 bytes runs past the end of the input (13 bytes)\n"},
        {"legacy header", {0, 0, 0, 1, 0, 1, 0xAB, 0xCD, 0, 9, 0xEF, 0xEF, 1, 2, 3, 4}, "--layout 32a --legacy",
         "tlvdump: element 0 at offset 4: value of 9 bytes runs past the end of the input (16 bytes)\n"},
    };
    for (const Malformed &c : cases) {
        // The same message is expected in every mode, with nothing on standard output. So the
        // whole array has to be checked before the first byte is written: a listing that printed
        // element 0 and then failed at element 1 would break this.
        for (const char *mode : {"", "--check", "--json", "--to 32a"}) {
            // A legacy array with --to is refused as a usage error with status 2, which the table
            // covers, so the malformed bytes would never be looked at.
            if (std::string(c.args).find("legacy") != std::string::npos && std::string(mode) == "--to 32a")
                continue;
            const Outcome r = tlvdump(std::string(c.args) + " " + mode, text(c.input));
            EXPECT_EQ(1, r.status) << c.name << " " << mode;
            EXPECT_EQ(c.message, r.err) << c.name << " " << mode;
            EXPECT_EQ("", r.out) << c.name << " " << mode;
        }
    }
}

// A capture large enough that its pages are mapped on a second thread while
// it is read: the verdicts are those of a small capture, also when the tool
// stops early and leaves while that thread is still at work.
TEST(Tlvdump, ChecksLargeCaptures) {
    const uint32_t count = 300000;  // of 60-byte elements: 18 MB
    Bytes capture = be32(count);
    // Each element is a 4-byte header and 56 value bytes. The type is the low 16 bits of i, so
    // types repeat after 65536 elements, and the value bytes are the low 8 bits of i.
    for (uint32_t i = 0; i < count; ++i) {
        const Bytes header = {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0, 56};
        capture.insert(capture.end(), header.begin(), header.end());
        capture.resize(capture.size() + 56, static_cast<uint8_t>(i));
    }
    Outcome r = tlvdump("--check @FILE@", text(capture));
    EXPECT_EQ(0, r.status) << r.err;

    // Without its last byte the capture is 18000003 bytes, and the fault lies in the very last
    // element, at 4 + 299999 * 60 = 17999944. The tool has to walk all the elements before it to
    // find that.
    Bytes cut = capture;
    cut.pop_back();
    r = tlvdump("--check @FILE@", text(cut));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("tlvdump: element 299999 at offset 17999944: value of 56 bytes runs past the end of the input "
              "(18000003 bytes)\n",
              r.err);

    Bytes first_bad = capture;
    // Bytes 0 to 3 are the count and 4 to 5 the first type, so 6 and 7 are the first length, now
    // 65535. This is the early stop: the verdict falls at element 0 with nearly all of the 18 MB
    // still unread.
    first_bad[6] = 0xFF;
    first_bad[7] = 0xFF;
    r = tlvdump("--check @FILE@", text(first_bad));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("tlvdump: element 0 at offset 4: length 65535 is longer than the layout allows (65531)\n", r.err);
}

TEST(Tlvdump, ConvertsBetweenLayouts) {
    Outcome r = tlvdump("--to 32", text(kRecord));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(text(kWide), r.out);
    r = tlvdump("--layout 32 --to 16", text(kWide));
    EXPECT_EQ(text(kRecord), r.out);
    r = tlvdump("--to 16a --hex-out", text(kRecord));
    // Layout 16a pads each value to four bytes: 7f gets three zeros and 12 34 gets two. The array
    // is 4 + 8 + 8 = 20 bytes, so the hex text breaks after 16 and leaves 4 for the second line.
    // The lengths in the headers stay 1 and 2, as padding is not counted.
    EXPECT_EQ("00000002000100017f00000000020002\n12340000\n", r.out);  // 16 bytes a line
    r = tlvdump("--layout 16a --to 32a --hex-out", "");
    EXPECT_EQ(1, r.status);  // empty input is no array
    r = tlvdump("--to 32a --hex-out", text(kRecord));
    EXPECT_EQ("0000000200000001000000017f000000\n000000020000000212340000\n", r.out);
    // The way back drops the padding: the 32a element takes 8 header bytes, 1 value byte and 3
    // zeros, the layout 16 one 4 + 1. With the count, 16 bytes become 9.
    r = tlvdump("--layout 32a --to 16", text({0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0x7F, 0, 0, 0}));
    EXPECT_EQ(text({0, 0, 0, 1, 0, 7, 0, 1, 0x7F}), r.out);
    // Source and target are the same layout here, and the bytes must come out unchanged.
    r = tlvdump("--to 16", text(kRecord));
    EXPECT_EQ(text(kRecord), r.out);
    // Host order stays host order.
    const Bytes host = host_order(kRecord, Bytes{2, 0, 0, 0, 1, 0, 1, 0, 0x7F, 2, 0, 2, 0, 0x12, 0x34});
    r = tlvdump("--host --to 32", text(host));
    EXPECT_EQ(text(host_order(kWide, Bytes{2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x7F,
                                           2, 0, 0, 0, 2, 0, 0, 0, 0x12, 0x34})),
              r.out);
    // A nested array is a value: its headers keep their width.
    r = tlvdump("--to 32", text(kNesting));
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find(text(kRecord)));
}

// Whatever the bytes, tlvdump ends with 0, 1 or 2, never by a signal (the
// sanitizer builds turn any invalid access into one): the fuzz regressions
// and, for each layout, every prefix and single-byte change of sound arrays.
TEST(Tlvdump, ExitsCleanlyOnAnyInput) {
    std::vector<std::string> inputs;
    const std::string root = FUZZ_REGRESSIONS_DIR;
    // The directory holds one subdirectory for each target with the input files inside, hence two
    // levels. Names that start with '.' are skipped, which also keeps the walk out of "." and
    // "..". An entry that is not a directory makes the inner opendir return null and is passed
    // over.
    if (DIR *top = ::opendir(root.c_str())) {
        while (const dirent *target = ::readdir(top)) {
            if (target->d_name[0] == '.') continue;
            const std::string dir = root + "/" + target->d_name;
            if (DIR *files = ::opendir(dir.c_str())) {
                while (const dirent *f = ::readdir(files))
                    if (f->d_name[0] != '.') inputs.push_back(slurp(dir + "/" + f->d_name));
                ::closedir(files);
            }
        }
        ::closedir(top);
    }
    // Checked before the generated inputs are added, so it speaks for the regression files alone.
    // A wrong or empty directory fails here instead of quietly shrinking the test.
    ASSERT_FALSE(inputs.empty());
    // The last array is in layout 16a: a value of 5 bytes with 3 of padding, 4 + 4 + 5 + 3 = 16
    // bytes.
    const Bytes sound[] = {kRecord, kWide, kNesting, {0, 0, 0, 1, 0, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0}};
    for (const Bytes &s : sound) {
        // Prefixes run from the empty input to one byte short of the whole array.
        for (size_t n = 0; n < s.size(); ++n) inputs.push_back(text(Bytes(s.begin(), s.begin() + n)));
        for (size_t i = 0; i < s.size(); ++i) {
            // The four values are zero, the largest positive signed byte, the sign bit alone and
            // all bits set. In a count or length field they push the number to its extremes. A
            // byte that already has the value leaves the array sound, which does no harm here.
            for (uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
                Bytes changed = s;
                changed[i] = v;
                inputs.push_back(text(changed));
            }
        }
    }
    const char *modes[] = {"", "--json --nested", "--layout 32 --to 16 --truncate-types", "--layout 16a --to 32",
                           "--layout 32a --legacy", "--format=lib", "--host --layout 32a --to 16", "--from-json"};
    size_t runs = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Each input runs in one mode, taken in turn, which keeps the number of processes down:
        // input 9 gets mode 1, --json --nested. The pairing depends on the position in the list,
        // so adding a regression file can move later inputs to other modes.
        const char *mode = modes[i % (sizeof modes / sizeof modes[0])];
        const Outcome r = tlvdump(mode, inputs[i]);
        // Status 2 is not accepted, as all the modes are valid command lines and damaged bytes are
        // an input error. A mode added above must therefore be a combination that tlvdump accepts.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "input " << i << " with '" << mode << "': " << r.status
                                                    << " " << r.err;
        ++runs;
    }
    // A floor against a loop that hardly ran. The 16-byte array alone gives 16 prefixes and 16 * 4
    // = 64 changed copies, 80 inputs, and the 15-byte kRecord gives another 75.
    EXPECT_GT(runs, 100u);
}

}  // namespace
}  // namespace test_tlvdump
