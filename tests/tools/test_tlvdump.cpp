// tlvdump driven as a process: output bytes, messages and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"

namespace {

using tlvtest::Bytes;
using tlvtest::host_order;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs tlvdump with `args`, feeding `input` on standard input.
Outcome tlvdump(const std::string &args, const std::string &input) {
    // ctest runs the tests in parallel processes: the file names carry the pid.
    const std::string dir = ::testing::TempDir() + "tlvdump_" + std::to_string(getpid());
    const std::string in = dir + "_in", out = dir + "_out", err = dir + "_err";
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = std::string(TLVDUMP_COMMAND) + " " + args + " <" + in + " >" + out +
                                " 2>" + err;
    const int raw = std::system(command.c_str());
    Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    for (const std::string &file : {in, out, err}) std::remove(file.c_str());
    return outcome;
}

std::string text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// Type 1 = 7f, type 2 = 12 34, network order.
const Bytes kRecord = {0, 0, 0, 2, 0, 1, 0, 1, 0x7F, 0, 2, 0, 2, 0x12, 0x34};

TEST(Tlvdump, ListsEveryElement) {
    const Outcome r = tlvdump("", text(kRecord));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("layout 16, network order, 15 bytes, 2 elements\n"
              "  [0] offset 4: type 1, length 1: 7f\n"
              "  [1] offset 9: type 2, length 2: 12 34\n",
              r.out);
    EXPECT_EQ("", r.err);
}

TEST(Tlvdump, ShortensLongValuesAndReadsHexText) {
    std::string hex = "00000001 0009 0028";
    for (int i = 0; i < 40; ++i) hex += " 5a";
    const Outcome r = tlvdump("--hex", hex + "\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("layout 16, network order, 48 bytes, 1 elements\n"
              "  [0] offset 4: type 9, length 40: 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a ...\n",
              r.out);
}

TEST(Tlvdump, LibraryFormatIsTheLibrarysDump) {
    const Outcome r = tlvdump("--format=lib", text(kRecord));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0u, r.out.find("TLV_PRINT: allocated 15; num_tlvs 2\n\tptr 0x"));
    EXPECT_NE(std::string::npos, r.out.find("; offset 4; type 1; len 1; val: 0x7f\n\tptr "));
    // The library shows a two-byte value as a host-order number.
    const std::string value = host_order<std::string>("0x1234", "0x3412");
    EXPECT_NE(std::string::npos,
              r.out.find("; offset 9; type 2; len 2; val: " + value + "\n\tTotal size: 15\n"));
    EXPECT_EQ(2, tlvdump("--format=lib --host", text(kRecord)).status);
}

struct Malformed {
    const char *name;
    Bytes input;
    const char *args;
    const char *message;
};

TEST(Tlvdump, ReportsMalformedInputAndStops) {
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
        {"32-bit value past the end", {0, 0, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 1}, "--layout 32",
         "tlvdump: element 0 at offset 4: value of 4294967295 bytes runs past the end of the input (13 bytes)\n"},
    };
    for (const Malformed &c : cases) {
        for (const char *mode : {"", "--check"}) {
            const Outcome r = tlvdump(std::string(c.args) + " " + mode, text(c.input));
            EXPECT_EQ(1, r.status) << c.name;
            EXPECT_EQ(c.message, r.err) << c.name;
            EXPECT_EQ("", r.out) << c.name;
        }
    }
}

TEST(Tlvdump, CheckIsQuietOnSoundInput) {
    const Outcome r = tlvdump("--check", text(kRecord));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
}

TEST(Tlvdump, ConvertsBetweenLayouts) {
    const Bytes wide = {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0x7F, 0, 0, 0, 2, 0, 0, 0, 2, 0x12, 0x34};
    Outcome r = tlvdump("--to 32", text(kRecord));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(text(wide), r.out);
    r = tlvdump("--layout 32 --to 16", text(wide));
    EXPECT_EQ(text(kRecord), r.out);
    r = tlvdump("--to 16a --hex-out", text(kRecord));
    EXPECT_EQ("00000002000100017f00000000020002\n12340000\n", r.out);  // 16 bytes a line
    r = tlvdump("--layout 16a --to 32a --hex-out", "");
    EXPECT_EQ(1, r.status);  // empty input is no array
    // Host order stays host order.
    const Bytes host = host_order(kRecord, Bytes{2, 0, 0, 0, 1, 0, 1, 0, 0x7F, 2, 0, 2, 0, 0x12, 0x34});
    r = tlvdump("--host --to 32", text(host));
    EXPECT_EQ(text(host_order(wide, Bytes{2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x7F,
                                          2, 0, 0, 0, 2, 0, 0, 0, 0x12, 0x34})),
              r.out);
    EXPECT_EQ(1, tlvdump("--layout 32a --legacy --to 32", text({0, 0, 0, 0})).status);
}

TEST(Tlvdump, UsageErrorsExitWithTwo) {
    for (const char *args : {"--bogus", "--layout 17", "--layout", "--legacy", "a b",
                             "--hex-out", "--format=xml", "--to 16 --check"}) {
        const Outcome r = tlvdump(args, "");
        EXPECT_EQ(2, r.status) << args;
        EXPECT_EQ(0u, r.err.find("tlvdump: ")) << args;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << args;
    }
    Outcome r = tlvdump("--help", "");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0u, r.out.find("usage: tlvdump"));
    r = tlvdump("--version", "");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(std::string("tlvdump (libtlv) ") + TLV_VERSION + "\n", r.out);
    EXPECT_EQ(1, tlvdump("/no/such/file", "").status);
}

}  // namespace
