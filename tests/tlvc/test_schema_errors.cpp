// SPDX-License-Identifier: MIT
// tlvc on schemas held in memory: each error message once, at its
// file:line:column, all of a file's errors in one run (exit 1); usage
// errors (exit 2); and output that depends on the schema only.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "../schema/checker.hpp"
#include "../schema/generated_names.hpp"
#include "compiler.hpp"

namespace test_schema_errors {
namespace {

// Drives tlv::tlvc::run with a map of paths to texts in place of the disk, and collects the exit
// status, both streams and the files written into one Outcome per run. Error tests compare the
// reported text and the status; output tests search the generated C or Python text for the parts
// that matter. One test also loads its schema through tlv::schema directly, to compare the
// checker's list of names with the names in the output. Runs share no state, so the tests can go
// in any order.
struct Outcome {
    int status;
    std::string out, err;
    std::map<std::string, std::string> written;
};

// Paths must equal the map's keys exactly: a schema found through -I inc stands under inc/p.tlv,
// and an output keeps the ./ or out/ prefix the compiler gave it.
Outcome run_tlvc(const std::map<std::string, std::string> &files, std::vector<std::string> args) {
    Outcome r;
    auto reader = [&files](const std::string &path, std::string *text) {
        auto it = files.find(path);
        // A path outside the map plays the unreadable file. Missing schemas, missing imports and
        // the search through -I directories all get their failures from here.
        if (it == files.end()) return false;
        *text = it->second;
        return true;
    };
    auto writer = [&r](const std::string &path, const std::string &text) {
        // A second write to the same path would replace the first, so written shows the final text
        // of a path and not how often it was written.
        r.written[path] = text;
        // Writing succeeds every time here, so a nonzero status in these tests does not come from
        // a failed write.
        return true;
    };
    std::ostringstream out, err;
    // The lambdas hold references to files and r, which both live until run has returned.
    r.status = tlv::tlvc::run(args, reader, writer, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The fixed name t.tlv is the prefix of the positions expected below, so renaming it here means
// changing the table too.
Outcome check_schema(const std::string &text) { return run_tlvc({{"t.tlv", text}}, {"--check", "t.tlv"}); }

// A row implies exit status 1. A mistake that ends with status 2, such as an unreadable import,
// does not fit the table and needs a test of its own.
struct ErrorCase {
    const char *schema;
    const char *expected;  // the first (usually only) line reported
};

class SchemaError : public ::testing::TestWithParam<ErrorCase> {};

// Compares only the first line of the error output, so a schema may cause further messages without
// failing its row; the full output is printed on a mismatch.
TEST_P(SchemaError, IsReportedAtItsPlace) {
    const Outcome r = check_schema(GetParam().schema);
    EXPECT_EQ(r.status, 1);
    // With no output at all, find gives npos and substr returns the empty string, so a schema
    // accepted by mistake fails the comparison without an exception.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), GetParam().expected) << r.err;
}

// Columns count from 1: in "message m { u8 a = 1; } $" the closing brace is character 23 and the $
// character 25, hence 1:25. Limits are tried just outside, such as 65536 for a 16-bit type number.
// In the row with two big arrays each takes 65531 * 32767 = 2147254277 bytes, under 2147483647 by
// itself, so it is the sum over the whole structure that must be checked. Rewording a message in
// tlvc means changing its row here.
const ErrorCase kErrors[] = {
    // Tokens.
    {"message m { u8 a = 1; } $", "t.tlv:1:25: unexpected character '$'"},
    {"message m { u8 a = 1; } /* open", "t.tlv:1:25: comment not closed"},
    {"import \"a.tlv;\nmessage m { u8 a = 1; }", "t.tlv:1:8: string not closed on its line"},
    {"message m { u8 a = 1x; }", "t.tlv:1:21: invalid digit 'x' in number"},
    {"message m { u8 a = 99999999999999999999; }", "t.tlv:1:20: the field's type number is too large"},
    // Syntax.
    {"struct m { }", "t.tlv:1:1: expected 'message', 'import' or 'package'"},
    {"message m { u8 a = 1 }", "t.tlv:1:22: expected ';' after the field, found '}'"},
    {"message m { u8 = 1; }", "t.tlv:1:16: expected the field's name, found '='"},
    {"message m [fast] { u8 a = 1; }", "t.tlv:1:12: unknown message option 'fast'"},
    {"message m { u8 a = 1 [packed]; }", "t.tlv:1:23: unknown field option 'packed'"},
    {"message m { reserved 9 to 3; u8 a = 1; }", "t.tlv:1:22: reserved range ends before it starts"},
    {"message m { group g = 1 [user(a, b, c)] { u8 x; } }", "t.tlv:1:26: a group cannot be user-defined"},
    {"message m { u8 a = 1;", "t.tlv:1:22: expected '}' to close message 'm'"},
    // Names.
    {"message m { u8 int = 1; }", "t.tlv:1:16: field name 'int' is a C or C++ keyword"},
    {"message class { u8 a = 1; }", "t.tlv:1:9: message name 'class' is a C or C++ keyword"},
    {"message u32 { u8 a = 1; }", "t.tlv:1:9: message name 'u32' is a type of the language"},
    {"message m { u8 a = 1; }\nmessage m { u8 b = 1; }", "t.tlv:2:9: message 'm' already defined at t.tlv:1"},
    {"message m { u8 a = 1; u16 a = 2; }", "t.tlv:1:27: member 'a' already declared at line 1"},
    {"message m { u8 a_count = 1; u8 a[2] = 2; }", "t.tlv:1:32: member 'a_count' already declared at line 1"},
    {"message m { bytes[4] b = 1 [user(f, g, new)]; }", "t.tlv:1:40: callback name 'new' is a C or C++ keyword"},
    // Names the C and C++ headers of the output already use, and names the
    // output itself declares.
    {"message uint32_t { u8 a = 1; }", "t.tlv:1:9: message name 'uint32_t' is a C library type name"},
    {"message m { u8 size_t = 1; }", "t.tlv:1:16: field name 'size_t' is a C library type name"},
    {"message stat { u8 a = 1; }", "t.tlv:1:9: message name 'stat' is a name the C library declares"},
    {"message time { u8 a = 1; }", "t.tlv:1:9: message name 'time' is a name the C library declares"},
    {"message linger { u8 a = 1; }", "t.tlv:1:9: message name 'linger' is a name the C library declares"},
    {"message iovec { u8 a = 1; }", "t.tlv:1:9: message name 'iovec' is a name the C library declares"},
    {"message tlv { u8 a = 1; }", "t.tlv:1:9: message name 'tlv' is a C++ namespace"},
    {"message std { u8 a = 1; }", "t.tlv:1:9: message name 'std' is a C++ namespace"},
    {"message tlvc_out { u8 a = 1; }",
     "t.tlv:1:9: message name 'tlvc_out' is reserved for libtlv (tlv_, tlvu_, tlvc_)"},
    {"message tlvu_field_itr { u8 a = 1; }",
     "t.tlv:1:9: message name 'tlvu_field_itr' is reserved for libtlv (tlv_, tlvu_, tlvc_)"},
    {"message _Point { u8 a = 1; }", "t.tlv:1:9: message name '_Point' is reserved for the C implementation"},
    {"message m { u8 __x = 1; }", "t.tlv:1:16: field name '__x' is reserved for the C implementation"},
    {"message m { u8 s6_addr = 1; }", "t.tlv:1:16: field name 's6_addr' is a macro of the C library headers"},
    {"message m { u8 INADDR_ANY = 1; }",
     "t.tlv:1:16: field name 'INADDR_ANY' is a macro of the C library headers"},
    {"message m { u8 NULL = 1; }", "t.tlv:1:16: field name 'NULL' is a macro of the C library headers"},
    {"message m { u8 linux = 1; }", "t.tlv:1:16: field name 'linux' is a macro of the C library headers"},
    {"message m { group unix = 1 { u8 a; } }", "t.tlv:1:19: group name 'unix' is a macro of the C library headers"},
    {"message m { group g = 1 { u8 errno; } }", "t.tlv:1:30: field name 'errno' is a macro of the C library headers"},
    {"message a { u8 x = 1; }\nmessage a_table_type { u8 y = 1; }",
     "t.tlv:2:9: message 'a_table_type' and message 'a' (t.tlv:1) would both declare 'a_table_type'"},
    {"message a { u8 x = 1; }\nmessage a_tlv { u8 y = 1; }",
     "t.tlv:2:9: message 'a_tlv' and message 'a' (t.tlv:1) would both declare 'a_tlv_table'"},
    {"message node { u8 x = 1; }\nmessage NODE { u8 y = 1; }",
     "t.tlv:2:9: message 'NODE' and message 'node' (t.tlv:1) would both declare 'NODE_ENTRIES'"},
    {"message node { u8 x = 1; }\nmessage m { u8 NODE_ENTRIES = 1; }",
     "t.tlv:2:16: field name 'NODE_ENTRIES' is the macro of message 'node' (t.tlv:1)"},
    // A package: a free name, once; it prefixes the C names that are checked.
    {"package tm;\nmessage m { u8 a = 1; }", "t.tlv:1:9: package name 'tm' is a name the C library declares"},
    {"package tlvc_x;\nmessage m { u8 a = 1; }",
     "t.tlv:1:9: package name 'tlvc_x' is reserved for libtlv (tlv_, tlvu_, tlvc_)"},
    {"package a;\npackage b;\nmessage m { u8 a = 1; }", "t.tlv:2:1: package already declared at line 1"},
    {"package pthread;\nmessage t { u8 a = 1; }",
     "t.tlv:2:9: message C name 'pthread_t' is a C library type name"},
    {"package a;\nmessage int { u8 a = 1; }", "t.tlv:2:9: message name 'int' is a C or C++ keyword"},
    {"package a;\nmessage b_c { u8 a = 1; }\nmessage b { u8 a = 1; }\nmessage b_codec { u8 x = 1; }",
     "t.tlv:4:9: message 'b_codec' and message 'b' (t.tlv:3) would both declare 'a_b_codec'"},
    // The constants of fields: in capitals, which meet where names differ in case.
    {"message m { u8 id = 1; u8 ID = 2; }", "t.tlv:1:27: 'ID' and 'id' (line 1) would both define 'M_ID_TYPE'"},
    {"message m { u8 x = 1; group X = 2 { u8 a; } }",
     "t.tlv:1:29: 'X' and 'x' (line 1) would both define 'M_X_TYPE'"},
    {"message m { u8 x = 1; }\nmessage m_x { u8 y = 1; }\nmessage p { u8 M_X_TYPE = 1; }",
     "t.tlv:3:16: field name 'M_X_TYPE' is the macro of message 'm' (t.tlv:1)"},
    {"message m { u8 x_type = 1; }\nmessage m_x { u8 type_type = 1; u8 type = 2; }",
     "t.tlv:2:9: message 'm_x' and message 'm' (t.tlv:1) would both declare 'M_X_TYPE_TYPE'"},
    {"message m { u8 x = 1; }\nmessage M { u8 y = 1; }",
     "t.tlv:2:9: message 'M' and message 'm' (t.tlv:1) would both declare 'M_ENTRIES'"},
    {"message a { u8 x = 1; }\nmessage a_codec { u8 y = 1; }",
     "t.tlv:2:9: message 'a_codec' and message 'a' (t.tlv:1) would both declare 'a_codec'"},
    {"message e { u8 x = 1; }\nmessage a { u8 z = 1; e b_c[] = 2; }\nmessage a_b { u8 z = 1; e c[] = 2; }",
     "t.tlv:3:9: message 'a_b' and message 'a' (t.tlv:2) would both declare 'a_b_c_count_fn'"},
    // Callbacks: free names, one role each, each reported where it is
    // written (not at its option).
    {"message m { bytes[4] b = 1 [user(f,\n    g, time)]; }",
     "t.tlv:2:8: callback name 'time' is a name the C library declares"},
    {"message m { u32 b = 1 [host, user(to_b, from_b, m_encode)]; }",
     "t.tlv:1:49: callback name 'm_encode' is declared by the code of message 'm' (t.tlv:1)"},
    {"message m [init(memset)] { u8 a = 1; }",
     "t.tlv:1:17: init function name 'memset' is a name the C library declares"},
    {"message m [init(main)] { u8 a = 1; }", "t.tlv:1:17: init function name 'main' is the program's entry point"},
    {"message m [init(m_decode)] { u8 a = 1; }",
     "t.tlv:1:17: callback name 'm_decode' is declared by the code of message 'm' (t.tlv:1)"},
    {"message m { bytes[4] b = 1 [user(htons, g, h)]; }",
     "t.tlv:1:34: callback name 'htons' is a macro of the C library headers"},
    {"message m { bytes[4] b = 1 [user(f, f, f)]; }",
     "t.tlv:1:37: callback 'f' cannot be the from_tlv callback: it is the to_tlv callback at t.tlv:1"},
    {"message m [init(f)] { bytes[4] b = 1 [user(f, g, h)]; }",
     "t.tlv:1:44: callback 'f' cannot be the to_tlv callback: it is the init callback at t.tlv:1"},
    // Type numbers.
    {"message m { u8 a = 65536; }", "t.tlv:1:20: type number 65536 does not fit 16 bits"},
    {"message m { reserved 5 to 7; u8 a = 6; }", "t.tlv:1:37: type number 6 is reserved (line 1)"},
    {"message m { reserved 70000; u8 a = 1; }", "t.tlv:1:22: reserved number does not fit 16 bits"},
    {"message m { u8 a = 3; u8 b = 3; }", "t.tlv:1:30: type number 3 already used at line 1"},
    // Types and sizes.
    {"message m { }", "t.tlv:1:9: message 'm' has no fields"},
    {"message m { nothing a = 1; }", "t.tlv:1:13: unknown type 'nothing'"},
    {"message m { bytes[0] a = 1; }", "t.tlv:1:13: bytes size must be 1 to 65531"},
    {"message m { string[70000] a = 1; }", "t.tlv:1:13: string size must be 1 to 65531"},
    {"message m { u8 a[0] = 1; }", "t.tlv:1:16: array capacity must be at least 1"},
    {"message m { u64 a[300000000] = 1; }", "t.tlv:1:17: array of 300000000 elements is too large"},
    {"message m { bytes[65531] a[32767] = 1; bytes[65531] b[32767] = 2; }",
     "t.tlv:1:9: message 'm' is a structure of 4294508568 bytes, more than 2147483647"},
    {"message m { bytes[2] a = 1 [host]; }", "t.tlv:1:29: byte order applies to scalars only"},
    {"message p { u8 x = 1; }\nmessage m { p a = 1 [user(f, g, h)]; }",
     "t.tlv:2:13: a user-defined field holds a scalar, bytes or a string"},
    // Layout.
    {"message m { u8 a[] = 1; u8 b = 2; }", "t.tlv:1:16: variable array 'a' must be the last field of 'm'"},
    {"message v { u8 a[] = 1; }\nmessage m { v x[2] = 1; }",
     "t.tlv:2:15: fixed array of 'v', which has a variable array: its elements would overlap"},
    {"message v { u8 a[] = 1; }\nmessage m { v x = 1; u8 y = 2; }",
     "t.tlv:2:15: field 'x' of 'v' (which has a variable array) must be the last field"},
    {"message m { m self = 1; }",
     "t.tlv:1:15: message 'm' contains itself through 'self'; only a variable array can hold it"},
    // Groups.
    {"message m { group g = 1 { } }", "t.tlv:1:19: group 'g' has no members"},
    {"message m { group g = 1 { string[4] s; } }", "t.tlv:1:27: a group member is a scalar or bytes[N]"},
    {"message m { group g = 1 { bytes[40000] a; bytes[40000] b; } }",
     "t.tlv:1:19: group 'g' of 80000 bytes does not fit a TLV"},
    {"message m { group g = 1 { u8 a; bytes[4] addr; } }",
     "t.tlv:1:33: bytes[4] member 'addr' of a group in network order would travel byte-swapped, as a 32-bit "
     "number does; make it a field of its own, or give the group [host]"},
    {"message m [host] { group g = 1 [network] { bytes[8] id; } }",
     "t.tlv:1:44: bytes[8] member 'id' of a group in network order would travel byte-swapped, as a 64-bit "
     "number does; make it a field of its own, or give the group [host]"},
    // Displays.
    {"message m { bytes[4] a = 1 [display(ip)]; }", "t.tlv:1:37: unknown display 'ip' (ipv4, ipv6, ether, hex)"},
    {"message m { bytes[4] a = 1 [display ipv4]; }", "t.tlv:1:37: expected '(' after 'display', found 'ipv4'"},
    {"message m { u32 a = 1 [display(ipv4)]; }", "t.tlv:1:24: display(ipv4) shows a bytes[4] value, not u32"},
    {"message m { bytes[6] a[2] = 1 [display(ipv4)]; }",
     "t.tlv:1:32: display(ipv4) shows a bytes[4] value, not bytes[6]"},
    {"message m { bytes[4] a = 1 [display(ipv6)]; }",
     "t.tlv:1:29: display(ipv6) shows a bytes[16] value, not bytes[4]"},
    {"message m { string[6] a = 1 [display(ether)]; }",
     "t.tlv:1:30: display(ether) shows a bytes[6] value, not string[6]"},
    {"message m { i32 a = 1 [display(hex)]; }",
     "t.tlv:1:24: display(hex) shows an unsigned integer (u8, u16, u32 or u64), not i32"},
    {"message m { f64 a = 1 [display(hex)]; }",
     "t.tlv:1:24: display(hex) shows an unsigned integer (u8, u16, u32 or u64), not f64"},
    {"message m { bytes[4] a = 1 [user(f, g, h), display(ipv4)]; }",
     "t.tlv:1:44: display(ipv4) does not apply to a user-defined field"},
    {"message m { group g = 1 [host] { u8 a; bytes[4] b [display(ipv6)]; } }",
     "t.tlv:1:52: display(ipv6) shows a bytes[16] value, not bytes[4]"},
    {"message m { group g = 1 { u16 a [host]; } }",
     "t.tlv:1:34: a group member takes no option but display; its group has the byte order"},
    {"message m { group g = 1 [display(hex)] { u16 a; } }",
     "t.tlv:1:26: a group has no display of its own; give it to its members"},
};

// Tests are named by row index, counted from 0, so a row inserted in the middle shifts the names
// of those after it.
INSTANTIATE_TEST_SUITE_P(Messages, SchemaError, ::testing::ValuesIn(kErrors));

// The first message breaks in its syntax, the others in a name, a number and a type. The parser
// therefore has to pick up again after an error, and the later checks have to run on what was
// parsed.
TEST(SchemaErrors, EveryErrorOfAFileIsReportedInOneRun) {
    const Outcome r = check_schema("message a { u8 x = 1 }\nmessage b { u8 int = 2; u8 y = 70000; }\n"
                               "message c { nothing z = 1; }\n");
    EXPECT_EQ(r.status, 1);
    // The whole text is compared, so the order counts too: by line and then by column, although
    // the errors at 2:16 and 2:32 concern different rules.
    EXPECT_EQ(r.err,
              "t.tlv:1:22: expected ';' after the field, found '}'\n"
              "t.tlv:2:16: field name 'int' is a C or C++ keyword\n"
              "t.tlv:2:32: type number 70000 does not fit 16 bits\n"
              "t.tlv:3:13: unknown type 'nothing'\n");
    // This holds for a run with --check, the option check_schema passes.
    EXPECT_TRUE(r.written.empty());
}

// The tables hold one another at most TLVU_MAX_NESTING levels below the
// top one: a chain of 65 messages held by value is the longest.
TEST(SchemaErrors, MessagesNestedTooDeepAreRefused) {
    // Writes the innermost message first, so each type is declared before it is used: chain(3)
    // gives m2 with a leaf, then m1 holding m2, then m0 holding m1. Message number i therefore
    // stands on line n - i, and m0 on the last one.
    const auto chain = [](int n) {
        std::string text;
        for (int i = n - 1; i >= 0; --i)
            text += "message m" + std::to_string(i) + " { " +
                    (i + 1 < n ? "m" + std::to_string(i + 1) + " inner = 1;" : "u8 leaf = 1;") + " }\n";
        return text;
    };
    // With 65 messages, m64 lies 64 levels below m0, just at the limit; one more message puts m65
    // at 65.
    EXPECT_EQ(check_schema(chain(65)).status, 0) << check_schema(chain(65)).err;
    const Outcome r = check_schema(chain(66));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t.tlv:66:9: message 'm0' holds messages nested more than 64 levels deep (down to 'm65')\n");
}

TEST(SchemaErrors, ImportsAreFoundAndTheirErrorsNamed) {
    // An import that cannot be read is a usage error, as an unreadable
    // schema on the command line is.
    const Outcome gone = run_tlvc({{"t.tlv", "import \"gone.tlv\";\nmessage m { u8 a = 1; }"}}, {"--check", "t.tlv"});
    // The position is that of the import statement in the importing file, since the missing file
    // has no line to point at.
    EXPECT_EQ(gone.err, "t.tlv:1:1: cannot read imported file 'gone.tlv'\n");
    // Status 2, although the message carries a position as a schema error with status 1 does.
    EXPECT_EQ(gone.status, 2);
    // t.tlv imports u.tlv, which imports t.tlv. The error lands in u.tlv, on the import that
    // closes the circle, and not in the file named on the command line.
    const Outcome cycle = run_tlvc({{"t.tlv", "import \"u.tlv\";\nmessage m { u8 a = 1; }"},
                                {"u.tlv", "import \"t.tlv\";\nmessage n { u8 b = 1; }"}},
                               {"--check", "t.tlv"});
    EXPECT_EQ(cycle.err, "u.tlv:1:1: import cycle: 't.tlv' imports this file again\n");
    // Imports that never end (a directory that holds itself through a link).
    const auto forever = [](const std::string &, std::string *text) {
        *text = "import \"d/x.tlv\";";
        // The path is ignored and each read succeeds, so whatever file is asked for holds one more
        // import, and the run has to stop itself.
        return true;
    };
    std::ostringstream o, e;
    // Calls run itself, as the map behind run_tlvc holds a finite set of files. No writer is
    // given, since the run is expected to end in an error under --check.
    EXPECT_EQ(tlv::tlvc::run({"--check", "t.tlv"}, forever, nullptr, o, e), 1);
    // Only the end of the message is looked for, so the test does not fix the path of the file at
    // which the limit was reached.
    EXPECT_NE(e.str().find(": imports nested deeper than 64 files"), std::string::npos) << e.str();
    // An include directory, and a message of the imported file used by name.
    const Outcome found = run_tlvc({{"t.tlv", "import \"p.tlv\";\nmessage m { p a = 1; }"},
                                {"inc/p.tlv", "message p { u8 x = 1 [host]; }"}},
                               {"-I", "inc", "t.tlv"});
    // The map has no p.tlv beside t.tlv, so the import can succeed only through inc, the directory
    // given with -I.
    EXPECT_EQ(found.status, 0) << found.err;
    // Without -o the outputs go under ./, and the path handed to the writer keeps that prefix.
    EXPECT_EQ(found.written.count("./t.tlv.h"), 1u);
    // The include uses the name written in the import, without the inc/ where the schema was
    // found, so the C compiler has to find p.tlv.h by its own search.
    EXPECT_NE(found.written.at("./t.tlv.h").find("#include \"p.tlv.h\""), std::string::npos);
    // The make rule of --depfile names the schema and what it imports.
    const Outcome rule = run_tlvc({{"t.tlv", "import \"p.tlv\";\nmessage m { p a = 1; }"},
                                   {"inc/p.tlv", "message p { u8 x = 1; }"}},
                                  {"-I", "inc", "--depfile", "-o", "out", "t.tlv"});
    // Both outputs are targets of one rule, and the import appears as inc/p.tlv, the path that was
    // read, so make runs tlvc again when either schema changes.
    EXPECT_EQ(rule.written.at("out/t.tlv.d"), "out/t.tlv.h out/t.tlv.c: inc/p.tlv t.tlv\n");
}

// args leaves out the program's name, so an empty list stands for tlvc called with nothing.
struct UsageCase {
    std::vector<std::string> args;
    int status;
};

TEST(Usage, ErrorsExitWithTwoAndHelpWithZero) {
    // -I and -o fail for want of their value, and missing.tlv because the map below holds t.tlv
    // alone.
    const UsageCase cases[] = {
        {{}, 2},
        {{"--frobnicate", "t.tlv"}, 2},
        {{"-I"}, 2},
        {{"-o"}, 2},
        {{"missing.tlv"}, 2},
        {{"--help"}, 0},
        {{"--version"}, 0},
    };
    for (const UsageCase &c : cases) {
        const Outcome r = run_tlvc({{"t.tlv", "message m { u8 a = 1; }"}}, c.args);
        // The row without arguments has no args[0], so the label is chosen before anything is
        // indexed.
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "(no arguments)" : c.args[0]);
        // Help and version text goes to the output stream, failures to the error stream. Only the
        // presence of text is checked, not its wording.
        EXPECT_TRUE(c.status == 0 ? !r.out.empty() : !r.err.empty());
    }
}

// A doc comment documents the declaration that follows it, or the one on
// whose line it stands; it never opens or closes the C comment it becomes.
TEST(Output, DocCommentsDocumentTheirDeclaration) {
    // A doc comment stands in each position that is treated differently: after an opening brace,
    // on a line of its own, after a field, after a closing brace and after a reserved number.
    const Outcome r = run_tlvc({{"t.tlv", "message m { /// the message\n"
                                          "    /// before a\n"
                                          "    u8 a = 1; /// after a, /* not a comment */\n"
                                          "    u8 b = 2; /// after b\n"
                                          "    group g = 3 { /// the group\n"
                                          "        u8 x; /// after x\n"
                                          "    } /// and its end\n"
                                          "    reserved 9; /// retired\n"
                                          "    u8 c = 4;\n"
                                          "}\n"}},
                               {"t.tlv"});
    // Stops the test on failure; otherwise at() below would throw for a header that was not
    // written.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string &h = r.written.at("./t.tlv.h");
    // The text after the opening brace goes to m, on whose line it stands, and not to the field
    // that follows.
    EXPECT_NE(h.find("/** the message */\nstruct m {"), std::string::npos) << h;
    // Field a has a comment before it and one on its line, and both end up in one block, in that
    // order. Each comment mark inside the text is split by a space, since a bare closing mark
    // would end the C comment early.
    EXPECT_NE(h.find("    /** before a\n     * after a, / * not a comment * / */\n    uint8_t a;"), std::string::npos)
        << h;
    // The comment on a's line must not carry over to b, which gets its own text only.
    EXPECT_NE(h.find("    /** after b */\n    uint8_t b;"), std::string::npos) << h;
    // The text behind the group's closing brace joins the text behind its opening brace, above the
    // struct, while x keeps its own comment inside.
    EXPECT_NE(h.find("    /** the group\n     * and its end */\n    struct {\n        /** after x */\n        uint8_t x;"),
              std::string::npos)
        << h;
    // The reserved number has no member in the struct, so its comment is dropped and not passed on
    // to c, the next field.
    EXPECT_EQ(h.find("retired"), std::string::npos) << h;
}

// The checker refuses a schema in which two messages' generated names meet:
// its list of those names is the output's, no more and no fewer.
TEST(Output, TheGeneratedNamesAreTheOnesTheCheckerKnows) {
    // The three shapes bring out the optional names between them: el has a fixed size, rt has a
    // fixed array, a nested message and a variable array of messages, and vr ends in a variable
    // array of scalars.
    const std::string text = "message el { u64 v = 1; }\n"
                             "message rt { u8 a = 1; u16 f[2] = 2; el g = 3; el items[] = 4; }\n"
                             "message vr { u8 a = 1; u32 list[] = 2; }\n";
    const Outcome r = run_tlvc({{"t.tlv", text}}, {"t.tlv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The schema is loaded a second time through the library, because run gives back status and
    // text but not the parsed messages that generated_names needs.
    tlv::schema::Schema s;
    tlv::schema::Diagnostics d;
    // Answers any path with the same text, which is enough because the schema imports nothing.
    const auto reader = [&text](const std::string &, std::string *out) {
        *out = text;
        return true;
    };
    ASSERT_TRUE(tlv::schema::load("t.tlv", {}, reader, s, d));
    tlv::schema::check(s, d);
    ASSERT_TRUE(d.empty());
    // A name counts as generated whether the header or the source holds it, so both are searched
    // as one text.
    const std::string out = r.written.at("./t.tlv.h") + r.written.at("./t.tlv.c");
    for (const auto &m : s.main->messages) {
        const std::vector<std::string> listed = tlv::schema::generated_names(*m);
        // The first entry is the bare structure tag, which the pattern below cannot match, as it
        // asks for an underscore and more after the name. Skipping it needs a list that is not
        // empty and keeps the tag in front.
        std::set<std::string> expected(listed.begin() + 1, listed.end());  // the structure tag aside
        std::set<std::string> found;
        std::string upper;
        // toupper is defined for unsigned char values and EOF only, so a plain char, which may be
        // negative, is cast first.
        for (char c : m->name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // For el this finds names starting with el_ or EL_. The word boundary keeps out tlvc_el_
        // names, because an underscore is a word character and no boundary lies before that el. A
        // message called el_x would add its names to el's, so no name in the schema may extend
        // another in this way.
        const std::regex word("\\b(" + m->name + "_\\w+|" + upper + "_\\w+)\\b");
        // The iterator refers to out and word without copying them, so both must outlive the loop.
        // The set folds repeated uses of a name into one.
        for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it)
            found.insert((*it)[1]);
        // The count filler exists for structures with count members only.
        if (m->name == "el") expected.erase("el_fill_counts");
        // The sizes exist for messages without a variable array only.
        if (m->name != "el") expected.erase(upper + "_ENCODED_SIZE"), expected.erase(upper + "_MAX_ENCODED_SIZE");
        // The direct writer exists where every value has a size known now.
        if (m->name == "rt") expected.erase("rt_write_");
        // Erasing a name that is not in the set does nothing, so this line needs no condition.
        expected.erase(m->name + "_by_type_");  // large messages only
        // A name listed but not generated would make the checker refuse schemas over a clash that
        // does not exist.
        for (const std::string &n : expected) EXPECT_EQ(found.count(n), 1u) << m->name << ": " << n << " not generated";
        // A name generated but not listed would let two messages clash unnoticed until the C
        // compiler meets the output.
        for (const std::string &n : found) EXPECT_EQ(expected.count(n), 1u) << m->name << ": " << n << " not listed";
    }
}

// The header declares what the application uses and includes no more than
// that needs; the codecs' nesting levels, which other schemas' code calls,
// are declared by the sources, under the prefix tlvc_.
TEST(Output, TheHeaderLeavesTheCodecsInternalsToTheSources) {
    const std::map<std::string, std::string> files = {
        {"t.tlv", "import \"p.tlv\";\nmessage m { p a = 1; u32 v[] = 2; }"},
        {"p.tlv", "message p { u8 x = 1; }"}};
    const Outcome r = run_tlvc(files, {"t.tlv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string &h = r.written.at("./t.tlv.h"), &c = r.written.at("./t.tlv.c");
    // The search covers the header's whole text, so even a comment that mentions the prefix fails
    // here.
    EXPECT_EQ(h.find("tlvc_"), std::string::npos) << h;
    EXPECT_EQ(h.find("compiled.h"), std::string::npos) << h;
    // m has this function because v[] gives its structure a count to fill; the closing semicolon
    // makes the match a declaration.
    EXPECT_NE(h.find("void m_fill_counts(void *s, const void *array, int32_t alloc);"), std::string::npos) << h;
    EXPECT_NE(c.find("#include <tlv/compiled.h>"), std::string::npos) << c;
    // Its own levels and those of the imported message it holds.
    EXPECT_NE(c.find("\nint32_t tlvc_p_nest(tlvc_out *o, uint16_t type, const struct p *s"), std::string::npos) << c;
    // The leading line break rules out a call inside a function, and the closing semicolon means
    // that a definition alone does not satisfy the search.
    EXPECT_NE(c.find("\nint64_t tlvc_m_size_level(const struct m *s, int level, int *refused);"), std::string::npos)
        << c;
    // A pattern and not plain text, since inline may or may not be there; static is required, so
    // the function stays local to the source.
    EXPECT_TRUE(std::regex_search(c, std::regex("\nstatic (inline )?int32_t m_store_\\("))) << c;
}

TEST(Output, TwoRunsWriteTheSameBytes) {
    // Brings together an import, a doc comment, a group, variable arrays and a message that holds
    // itself through one, so that more of the generator has a chance to differ between runs.
    const std::map<std::string, std::string> files = {
        {"t.tlv", "import \"p.tlv\";\n/// doc\nmessage m { p a = 1; u32 v[] = 2; }\nmessage n { i32 x = 1; n c[] = 2; }"},
        {"p.tlv", "message p { u8 x = 1; group g = 2 { u8 a; u16 b; } }"}};
    const Outcome first = run_tlvc(files, {"-o", "out", "t.tlv"});
    const Outcome second = run_tlvc(files, {"-o", "out", "t.tlv"});
    ASSERT_EQ(first.status, 0) << first.err;
    // These belong to t.tlv alone: the imported p.tlv is read but gets no output of its own from
    // this run.
    ASSERT_EQ(first.written.size(), 2u);
    // Compares paths as well as contents, since written maps one to the other.
    EXPECT_EQ(first.written, second.written);
}

TEST(Output, PythonModuleInsteadOfTheCFiles) {
    // The names are chosen to need changing: my-rec is not a valid Python module name, from is a
    // keyword and list is a builtin.
    const std::map<std::string, std::string> files = {
        {"my-rec.tlv", "import \"p.tlv\";\nmessage m { p a = 1; u8 from = 2; }\nmessage list { u8 x = 1; }"},
        {"inc/p.tlv", "message p { u8 x = 1; group g = 2 { u8 a; } }"}};
    const Outcome r = run_tlvc(files, {"-I", "inc", "--python", "--depfile", "-o", "out", "my-rec.tlv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The module and its make rule, with no .h or .c beside them.
    ASSERT_EQ(r.written.size(), 2u);
    // The hyphen and the dot both become underscores in the output names, while my-rec.tlv keeps
    // its own name as a prerequisite.
    EXPECT_EQ(r.written.at("out/my_rec_tlv.d"), "out/my_rec_tlv.py: inc/p.tlv my-rec.tlv\n");
    const std::string &module = r.written.at("out/my_rec_tlv.py");
    EXPECT_NE(module.find("\nimport p_tlv\n"), std::string::npos);
    // A type from the imported schema is reached through that schema's module, p_tlv, and is not
    // generated again here.
    EXPECT_NE(module.find("    a: p_tlv.p = "), std::string::npos);
    EXPECT_NE(module.find("cls=p_tlv.p_g)"), std::string::npos);  // an imported message's group
    // As a Python attribute from would be a syntax error, so it gets an underscore; list would be
    // legal, but the class would hide the builtin.
    EXPECT_NE(module.find("    from_: int = 0\n"), std::string::npos);
    EXPECT_NE(module.find("\nclass list_:\n"), std::string::npos);
    // The temporary Outcome lives to the end of the full expression, so the reference from at() is
    // still valid when compared. --depfile is left out this time, which must not change the
    // module.
    EXPECT_TRUE(run_tlvc(files, {"-I", "inc", "--python", "-o", "out", "my-rec.tlv"}).written.at("out/my_rec_tlv.py") ==
                module);  // the same bytes from every run
}

// [display(...)] is for the tools that show values: the C files and the
// Python module are the same bytes with and without it.
TEST(Output, DisplaysChangeNeitherTheCNorThePython) {
    // Has the same fields, types and numbers as shown, so the display options and the line layout
    // are the only differences between the two.
    const std::string plain = "message m { bytes[4] a = 1; u32 b[2] = 2; group g = 3 { bytes[6] mac; u16 n; } }";
    const std::string shown =
        "message m { bytes[4] a = 1 [display(ipv4)]; u32 b[2] = 2 [display(hex)];\n"
        "    group g = 3 { bytes[6] mac [display(ether)]; u16 n [display(hex)]; } }";
    // The first argument list produces the C files, the second the Python module.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-o", "out", "t.tlv"}, std::vector<std::string>{"--python", "-o", "out", "t.tlv"}}) {
        const Outcome without = run_tlvc({{"t.tlv", plain}}, args), with = run_tlvc({{"t.tlv", shown}}, args);
        // Only the status of with is asserted; should without fail instead, its files would differ
        // in the comparison below.
        ASSERT_EQ(with.status, 0) << with.err;
        // Two empty maps are equal, so without this the comparison could pass with nothing
        // written.
        EXPECT_FALSE(with.written.empty());
        // args[0] tells the rounds apart in a failure: -o for the C files, --python for the
        // module.
        EXPECT_EQ(with.written, without.written) << args[0];
    }
}

}  // namespace
}  // namespace test_schema_errors
