// SPDX-License-Identifier: MIT
// tlvc --compat on schema versions held in memory: the verdict on each kind
// of change (which side it breaks, reported once at its place and naming
// the item in both files), every change of a comparison in one run, and the
// command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "compiler.hpp"

namespace test_compat {
namespace {

struct Outcome {
    int status;
    std::string out, err;
};

// Takes the complete argument list, so a test can use any file names and directories.
Outcome compat_files(const std::map<std::string, std::string> &files, std::vector<std::string> args) {
    // Stands in for the file system. Capturing the map by reference is enough, since the callback
    // is used while this call runs.
    auto reader = [&files](const std::string &path, std::string *text) {
        auto it = files.find(path);
        // A path that is not in the map counts as a file that cannot be read; the missing.tlv case
        // relies on this.
        if (it == files.end()) return false;
        *text = it->second;
        return true;
    };
    Outcome r;
    std::ostringstream out, err;
    r.status = tlv::tlvc::run(args, reader, nullptr, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The file names are supplied only when no options are given. A caller with options must list the
// files itself, which lets the usage cases pass too few, too many or none.
Outcome compat(const std::string &old_text, const std::string &new_text, std::vector<std::string> options = {}) {
    const std::map<std::string, std::string> files = {{"old.tlv", old_text}, {"new.tlv", new_text}};
    std::vector<std::string> args = {"--compat"};
    args.insert(args.end(), options.begin(), options.end());
    // A size of 1 means that --compat stands alone. With {"-I"} the size is 2, so nothing is added
    // and the option really lacks its value.
    if (args.size() == 1) args.insert(args.end(), {"old.tlv", "new.tlv"});
    return compat_files(files, args);
}

// A null pointer marks a change that breaks neither side, so it must be tested for before sides is
// used as text.
constexpr const char *kSafe = nullptr;
// The test compares sides with this array by address, so a row has to name the constant; an equal
// literal would not match.
const char kReaders[] = "breaks old readers";
const char kWriters[] = "breaks old writers";
const char kBoth[] = "breaks old readers and old writers";

struct ChangeCase {
    const char *change;
    // Complete schema texts, served as old.tlv and new.tlv.
    const char *old_schema, *new_schema;
    const char *sides;  // kSafe, or how the one line reported ends
    // Columns count from 1. In "message m { u32 a = 1; }" the name a is at column 17 and its
    // number at 21, so a changed type is expected at 1:17 and a changed number at 1:21.
    const char *where;  // the line's start: file:line:column
    const char *why;    // a part of its message
    // Rows that leave this out expect 1. The row that swaps the numbers of two fields expects 2,
    // and the line checked is the one about m.a.
    long lines = 1;     // lines reported (the first one checked)
};

// Each row makes one kind of change. Rows with kSafe leave where and why empty, because the test
// returns before it looks at them. In the others the place is normally in new.tlv; for a field or
// message that no longer exists there it is in old.tlv, as in "old.tlv:1:28" for the removed m.b.
const ChangeCase kChanges[] = {
    // Records survive these in both directions, strict and lenient.
    {"a field added", "message m { u32 a = 1; }", "message m { u32 a = 1; u16 b = 2; }", kSafe, "", ""},
    {"a nested message and a variable array added", "message p { u8 x = 1; }\nmessage m { u32 a = 1; }",
     "message p { u8 x = 1; }\nmessage m { u32 a = 1; p q = 2; u8 r[] = 3; }", kSafe, "", ""},
    {"a field removed, its number reserved", "message m { u32 a = 1; u32 b = 2; }",
     "message m { reserved 2; u32 a = 1; }", kSafe, "", ""},
    {"fields, a group and its members renamed and moved", "message m { u32 a = 1; group g = 2 { u8 x; u16 y; } }",
     "message m { group h = 2 { u8 p; u16 q; } u32 b = 1; }", kSafe, "", ""},
    {"one value made an array of one", "message m { u16 a = 1; }", "message m { u16 a[1] = 1; }", kSafe, "", ""},
    {"a byte's order", "message m { u8 a = 1; }", "message m { u8 a = 1 [host]; }", kSafe, "", ""},
    {"a reserved range widened", "message m { reserved 4 to 6; u8 a = 1; }",
     "message m { reserved 3 to 8; u8 a = 1; }", kSafe, "", ""},
    {"docs, init and a message added", "message m { u8 a = 1; }",
     "/// doc\nmessage m [init(reset)] { u8 a = 1; }\nmessage n { u8 b = 1; }", kSafe, "", ""},
    {"displays added and changed", "message m { bytes[4] a = 1; u32 b = 2; group g = 3 { bytes[6] c; } }",
     "message m { bytes[4] a = 1 [display(ipv4)]; u32 b = 2 [display(hex)]; group g = 3 { bytes[6] c [display(ether)]; } }",
     kSafe, "", ""},
    {"a field added to a recursive message", "message n { i32 v = 1; n c[] = 2; }",
     "message n { i32 v = 1; u8 w = 3; n c[] = 2; }", kSafe, "", ""},
    // Numbers.
    {"a field removed, its number free", "message m { u32 a = 1; u32 b = 2; }", "message m { u32 a = 1; }", kWriters,
     "old.tlv:1:28: 'm.b' (type 2) is gone from 'm' at new.tlv:1:9", "'reserved 2;'"},
    {"a field renumbered", "message m { u32 a = 1; }", "message m { u32 a = 2; }", kBoth,
     "new.tlv:1:21: 'm.a' has type 2 here and type 1 as 'm.a' at old.tlv:1:21", "another number"},
    {"a field renumbered and its number taken", "message m { u32 a = 1; }", "message m { u32 a = 2; u32 b = 1; }",
     kBoth, "new.tlv:1:21: 'm.a' has type 2 here", "another number", 2},
    {"two fields' numbers swapped", "message m { u8 a = 1; u8 b = 2; }", "message m { u8 a = 2; u8 b = 1; }", kBoth,
     "new.tlv:1:20: 'm.a' has type 2", "another number", 2},
    {"a reserved number taken", "message m { reserved 2; u8 a = 1; }", "message m { u8 a = 1; u8 b = 2; }", kWriters,
     "new.tlv:1:30: 'm.b' takes type 2, which 'm' reserves at old.tlv:1:22", "retired field"},
    {"a field renumbered onto a reserved number", "message m { reserved 5; u8 a = 1; }", "message m { u8 a = 5; }",
     kBoth, "new.tlv:1:20: 'm.a' has type 5", "another number", 2},
    {"a reserved number freed", "message m { reserved 2 to 4; u8 a = 1; }", "message m { reserved 2, 4; u8 a = 1; }",
     kWriters, "new.tlv:1:9: message 'm' no longer reserves type 3 (reserved at old.tlv:1:22)", "retired field"},
    {"a message removed", "message m { u8 a = 1; }\nmessage n { u8 b = 1; }", "message m { u8 a = 1; }", kWriters,
     "old.tlv:2:9: message 'n' is not in new.tlv", "nothing to decode"},
    // Scalars.
    {"a scalar widened", "message m { u16 a = 1; }", "message m { u32 a = 1; }", kBoth,
     "new.tlv:1:17: 'm.a' (type 1) is u32 here and u16 as 'm.a' at old.tlv:1:17", "other length"},
    {"a scalar's sign", "message m { u32 a = 1; }", "message m { i32 a = 1; }", kBoth,
     "new.tlv:1:17: 'm.a' (type 1) is i32 here and u32", "read as another type"},
    {"an integer made a float", "message m { i64 a = 1; }", "message m { f64 a = 1; }", kBoth,
     "new.tlv:1:17: 'm.a' (type 1) is f64", "read as another type"},
    {"a scalar's byte order", "message m { u32 a = 1; }", "message m { u32 a = 1 [host]; }", kBoth,
     "new.tlv:1:17: 'm.a' (type 1) is u32 here and u32", "byte-swapped, by strict readers too"},
    {"a message's byte order", "message m { u8 a = 1; }", "message m [host] { u8 a = 1; }", kBoth,
     "new.tlv:1:9: message 'm' writes its arrays' counts, types and lengths in host order here", "walk"},
    {"a scalar made a string", "message m { u32 a = 1; }", "message m { string[4] a = 1; }", kBoth,
     "new.tlv:1:23: 'm.a' (type 1) is string[4] here and u32", "type changed"},
    {"a value made user-defined", "message m { bytes[4] a = 1; }", "message m { bytes[4] a = 1 [user(f, g, h)]; }",
     kBoth, "new.tlv:1:22: 'm.a' (type 1) is user-defined bytes[4] here and bytes[4]", "callbacks"},
    // Capacities.
    {"bytes grown", "message m { bytes[8] a = 1; }", "message m { bytes[16] a = 1; }", kBoth,
     "new.tlv:1:23: 'm.a' (type 1) is bytes[16] here and bytes[8]", "other length"},
    {"a string grown", "message m { string[8] a = 1; }", "message m { string[16] a = 1; }", kReaders,
     "new.tlv:1:24: 'm.a' (type 1) is string[16] here and string[8]", "strings of 8 bytes or more"},
    {"a string shrunk", "message m { string[16] a = 1; }", "message m { string[8] a = 1; }", kWriters,
     "new.tlv:1:23: 'm.a' (type 1) is string[8]", "cut to 7 bytes"},
    {"a fixed array grown", "message m { u8 a[2] = 1; }", "message m { u8 a[3] = 1; }", kReaders,
     "new.tlv:1:16: 'm.a' (type 1) is an array of 3 u8 here and an array of 2 u8", "send up to 3 elements"},
    {"a fixed array shrunk", "message m { u8 a[3] = 1; }", "message m { u8 a[2] = 1; }", kWriters,
     "new.tlv:1:16: 'm.a' (type 1) is an array of 2 u8", "TLV_RC_ARRAY_FULL"},
    {"one value made an array", "message m { u8 a = 1; }", "message m { u8 a[4] = 1; }", kReaders,
     "new.tlv:1:16: 'm.a' (type 1) is an array of 4 u8 here and u8", "old readers take one"},
    {"an array made one value", "message m { u8 a[4] = 1; }", "message m { u8 a = 1; }", kWriters,
     "new.tlv:1:16: 'm.a' (type 1) is u8 here and an array of 4 u8", "new readers take one"},
    {"a variable array made fixed", "message m { u8 a[] = 1; }", "message m { u8 a[9] = 1; }", kWriters,
     "new.tlv:1:16: 'm.a' (type 1) is an array of 9 u8 here and a variable array of u8",
     "old writers send any number of elements"},
    {"a fixed array made variable", "message m { u8 a[9] = 1; }", "message m { u8 a[] = 1; }", kReaders,
     "new.tlv:1:16: 'm.a' (type 1) is a variable array of u8", "old readers take at most 9"},
    // Groups.
    {"a member appended to a group", "message m { group g = 1 { u8 x; u16 y; } }",
     "message m { group g = 1 { u8 x; u16 y; u8 z; } }", kBoth,
     "new.tlv:1:19: group 'm.g' has 3 members here and 2 as 'm.g' at old.tlv:1:19", "strict readers refuse"},
    {"a group member widened", "message m { group g = 1 { u8 x; u16 y; } }",
     "message m { group g = 1 { u8 x; u32 y; } }", kBoth,
     "new.tlv:1:37: member 'm.g.y' is u32 here and u16 as 'm.g.y' at old.tlv:1:37", "other length"},
    {"a group's byte order", "message m { group g = 1 { u16 x; } }", "message m { group g = 1 [host] { u16 x; } }",
     kBoth, "new.tlv:1:38: member 'm.g.x' is u16", "byte-swapped"},
    {"a field made a group", "message m { u16 a = 1; }", "message m { group a = 1 { u16 x; } }", kBoth,
     "new.tlv:1:19: 'm.a' (type 1) is a group here and 'm.a' at old.tlv:1:17 is a field", "layout"},
    // Nested messages, compared field by field, once.
    {"a nested message's field widened", "message p { u8 x = 1; }\nmessage m { p a = 1; p b[2] = 2; }",
     "message p { u16 x = 1; }\nmessage m { p a = 1; p b[2] = 2; }", kBoth,
     "new.tlv:1:17: 'p.x' (type 1) is u16 here and u8 as 'p.x' at old.tlv:1:16", "other length"},
    {"a nested message's order", "message p { u8 x = 1; }\nmessage m { p a = 1; }",
     "message p [host] { u8 x = 1; }\nmessage m { p a = 1; }", kBoth, "new.tlv:1:9: message 'p' writes", "walk"},
};

// GoogleTest finds this function through the namespace of ChangeCase and prints the description
// for a failing parameter; without it the structure would be shown as raw bytes.
void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.change; }

// Carries the parameter type and needs no set-up of its own.
class Change : public ::testing::TestWithParam<ChangeCase> {};

// Judges every row twice, once plainly and once for an upgrade of all readers before any writer.
// The diagnostics are checked on the plain run; of the second, only the status counts.
TEST_P(Change, GetsItsVerdict) {
    const ChangeCase &c = GetParam();
    const Outcome r = compat(c.old_schema, c.new_schema);
    // The files are repeated here because compat adds them only to an empty option list.
    const Outcome readers_first = compat(c.old_schema, c.new_schema, {"--readers-first", "old.tlv", "new.tlv"});
    if (c.sides == kSafe) {
        EXPECT_EQ(r.status, 0) << c.change << "\n" << r.err;
        std::istringstream lines(r.err);
        // An empty output passes, as the loop then has no line to look at; any line that is not a
        // note fails the row.
        for (std::string line; std::getline(lines, line);)  // renames only
            EXPECT_NE(line.find(": note: "), std::string::npos) << c.change << "\n" << line;
        EXPECT_EQ(readers_first.status, 0) << c.change;
        // Must leave here: sides is null for these rows, and the code below appends it to a
        // string.
        return;
    }
    EXPECT_EQ(r.status, 1) << c.change;
    // Counts line ends, so a change reported twice fails even if its first line is right. The
    // assertion stops the row, since checking the first line of a wrong set would only add noise.
    ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << c.change << "\n" << r.err;
    const std::string line = r.err.substr(0, r.err.find('\n'));
    // Compares the start alone, which lets a row leave out the rest of a long message. A line
    // shorter than where compares unequal.
    EXPECT_EQ(line.compare(0, std::string(c.where).size(), c.where), 0) << c.change << "\n" << line;
    EXPECT_NE(line.find(c.why), std::string::npos) << c.change << "\n" << line;
    // The check is on the end of the line with its separator, because "breaks old readers" is also
    // the start of the text for both sides. A line for both sides thus cannot pass for one that
    // breaks readers alone.
    const std::string ending = std::string("; ") + c.sides;
    // The minimum keeps the subtraction from wrapping when the line is shorter than the ending;
    // the whole line is then compared and the check fails without an exception.
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), ending.size())), ending) << c.change << "\n" << line;
    // Upgrading every reader before any writer makes up for what breaks old readers only.
    EXPECT_EQ(readers_first.status, c.sides == kReaders ? 0 : 1) << c.change;
}

// The generated test names carry the row's index, so a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Kinds, Change, ::testing::ValuesIn(kChanges));

// Makes three changes at once: a is widened, c moves from number 3 to 4, and b disappears. The two
// found in new.tlv come first by line, then the one that has a place only in old.tlv.
TEST(Compat, EveryChangeIsReportedInOneRunInTheOrderOfTheFiles) {
    const Outcome r = compat("message m {\n  u32 a = 1;\n  u32 b = 2;\n  u16 c = 3;\n}\n",
                             "message m {\n  u64 a = 1;\n  u16 c = 4;\n}\n");
    EXPECT_EQ(r.status, 1);
    // Compares the whole output, so wording, order and the absence of further lines are all fixed
    // here.
    EXPECT_EQ(r.err,
              "new.tlv:2:7: 'm.a' (type 1) is u64 here and u32 as 'm.a' at old.tlv:2:7: strict readers refuse a "
              "value of the other length, lenient readers keep part of it; breaks old readers and old writers\n"
              "new.tlv:3:11: 'm.c' has type 4 here and type 3 as 'm.c' at old.tlv:4:11: each side looks for its "
              "value under another number; breaks old readers and old writers\n"
              "old.tlv:3:7: 'm.b' (type 2) is gone from 'm' at new.tlv:1:9 and its number is not reserved there "
              "('reserved 2;'): a later field could take it and misread old records; breaks old writers\n");
    // A grown string breaks old readers alone, so with readers upgraded first the status is 0.
    const Outcome first = compat("message m { string[4] a = 1; }", "message m { string[8] a = 1; }",
                                 {"--readers-first", "old.tlv", "new.tlv"});
    EXPECT_EQ(first.status, 0);
    // The change is still reported at the field's name, but as a note.
    EXPECT_NE(first.err.find("new.tlv:1:23: note: "), std::string::npos) << first.err;
}

// Both main files import "p.tlv" by the same name, and the two files of that name differ in the
// type of x. Had both imports led to one file, there would be no difference to report and the
// status would be 0.
TEST(Compat, EachVersionHasItsOwnImports) {
    const Outcome r = compat_files({{"v1/m.tlv", "import \"p.tlv\";\nmessage m { p a = 1; }"},
                                    {"v1/p.tlv", "message p { u8 x = 1; }"},
                                    {"v2/m.tlv", "import \"p.tlv\";\nmessage m { p a = 1; }"},
                                    {"v2/p.tlv", "message p { i8 x = 1; }"}},
                                   {"--compat", "v1/m.tlv", "v2/m.tlv"});
    EXPECT_EQ(r.status, 1);
    // Ends at the colon before the explanation, so this test fixes the paths and types and not the
    // wording that follows.
    const std::string expected = "v2/p.tlv:1:16: 'p.x' (type 1) is i8 here and u8 as 'p.x' at v1/p.tlv:1:16: ";
    EXPECT_EQ(r.err.compare(0, expected.size(), expected), 0) << r.err;
}

// Fields are matched by number and group members by position: b is recognised as a through number
// 1, and z as y because it is second in the group. The member x keeps its name and gets no note,
// although the group around it is renamed.
TEST(Compat, RenamesAreNotes) {
    const Outcome r = compat("message m { u32 a = 1; group g = 2 { u8 x; u16 y; } }",
                             "message m { u32 b = 1; group h = 2 { u8 x; u16 z; } }");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "new.tlv:1:17: note: 'm.b' is 'm.a' at old.tlv:1:17: the names of the generated code and of "
              "tlvdump's JSON change; the records do not change\n"
              "new.tlv:1:30: note: 'm.h' is 'm.g' at old.tlv:1:30: the names of the generated code and of "
              "tlvdump's JSON change; the records do not change\n"
              "new.tlv:1:48: note: 'm.h.z' is 'm.g.y' at old.tlv:1:48: the names of the generated code and of "
              "tlvdump's JSON change; the records do not change\n");
}

TEST(Compat, SchemaErrorsAndUsage) {
    // The missing semicolon is noticed at the closing brace, which is column 22. A schema that
    // does not parse gives status 1, the same as an incompatible change, so a caller needs the
    // message to tell them apart.
    const Outcome broken = compat("message m { u8 a = 1; }", "message m { u8 a = 1 }");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "new.tlv:1:22: expected ';' after the field, found '}'\n");
    struct UsageCase {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 stands for a command line that cannot be carried out: a wrong number of files, an
    // unreadable file, -o together with --compat, or -I without a directory.
    const UsageCase cases[] = {
        {{"old.tlv"}, 2},
        {{"old.tlv", "new.tlv", "third.tlv"}, 2},
        {{"old.tlv", "missing.tlv"}, 2},
        {{"-o", "out", "old.tlv", "new.tlv"}, 2},
        {{"-I"}, 2},
        {{"-I", "inc", "old.tlv", "new.tlv"}, 0},
        {{"--help"}, 0},
    };
    for (const UsageCase &c : cases) {
        // The two texts are identical, so a status other than 0 can only come from the arguments.
        const Outcome r = compat("message m { u8 a = 1; }", "message m { u8 a = 1; }", c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        // A refused command line must also say something on the error stream.
        if (c.status == 2) {
            EXPECT_FALSE(r.err.empty()) << c.args[0];
        }
    }
    // The help goes to the output stream and needs no files, as none are named here; it has to
    // mention the option that belongs to --compat.
    EXPECT_NE(compat("", "", {"--help"}).out.find("--readers-first"), std::string::npos);
}

}  // namespace
}  // namespace test_compat
