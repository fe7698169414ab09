// SPDX-License-Identifier: MIT
// tlvc on schemas held in memory: each error message once, at its
// file:line:column, all of a file's errors in one run (exit 1); usage
// errors (exit 2); and output that depends on the schema only.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "compiler.hpp"

namespace {

struct Outcome {
    int status;
    std::string out, err;
    std::map<std::string, std::string> written;
};

Outcome run_tlvc(const std::map<std::string, std::string> &files, std::vector<std::string> args) {
    Outcome r;
    auto reader = [&files](const std::string &path, std::string *text) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        *text = it->second;
        return true;
    };
    auto writer = [&r](const std::string &path, const std::string &text) {
        r.written[path] = text;
        return true;
    };
    std::ostringstream out, err;
    r.status = tlv::tlvc::run(args, reader, writer, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

Outcome check_schema(const std::string &text) { return run_tlvc({{"t.tlv", text}}, {"--check", "t.tlv"}); }

struct ErrorCase {
    const char *schema;
    const char *expected;  // the first (usually only) line reported
};

class SchemaError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SchemaError, IsReportedAtItsPlace) {
    const Outcome r = check_schema(GetParam().schema);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), GetParam().expected) << r.err;
}

const ErrorCase kErrors[] = {
    // Tokens.
    {"message m { u8 a = 1; } $", "t.tlv:1:25: unexpected character '$'"},
    {"message m { u8 a = 1; } /* open", "t.tlv:1:25: comment not closed"},
    {"import \"a.tlv;\nmessage m { u8 a = 1; }", "t.tlv:1:8: string not closed on its line"},
    {"message m { u8 a = 1x; }", "t.tlv:1:21: invalid digit 'x' in number"},
    {"message m { u8 a = 99999999999999999999; }", "t.tlv:1:20: the field's type number is too large"},
    // Syntax.
    {"struct m { }", "t.tlv:1:1: expected 'message' or 'import'"},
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
    {"message m { bytes[4] b = 1 [user(f, g, new)]; }", "t.tlv:1:29: callback name 'new' is a C or C++ keyword"},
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
};

INSTANTIATE_TEST_SUITE_P(Messages, SchemaError, ::testing::ValuesIn(kErrors));

TEST(SchemaErrors, EveryErrorOfAFileIsReportedInOneRun) {
    const Outcome r = check_schema("message a { u8 x = 1 }\nmessage b { u8 int = 2; u8 y = 70000; }\n"
                               "message c { nothing z = 1; }\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "t.tlv:1:22: expected ';' after the field, found '}'\n"
              "t.tlv:2:16: field name 'int' is a C or C++ keyword\n"
              "t.tlv:2:32: type number 70000 does not fit 16 bits\n"
              "t.tlv:3:13: unknown type 'nothing'\n");
    EXPECT_TRUE(r.written.empty());
}

TEST(SchemaErrors, ImportsAreFoundAndTheirErrorsNamed) {
    EXPECT_EQ(run_tlvc({{"t.tlv", "import \"gone.tlv\";\nmessage m { u8 a = 1; }"}}, {"--check", "t.tlv"}).err,
              "t.tlv:1:1: cannot read imported file 'gone.tlv'\n");
    const Outcome cycle = run_tlvc({{"t.tlv", "import \"u.tlv\";\nmessage m { u8 a = 1; }"},
                                {"u.tlv", "import \"t.tlv\";\nmessage n { u8 b = 1; }"}},
                               {"--check", "t.tlv"});
    EXPECT_EQ(cycle.err, "u.tlv:1:1: import cycle: 't.tlv' imports this file again\n");
    // Imports that never end (a directory that holds itself through a link).
    const auto forever = [](const std::string &, std::string *text) {
        *text = "import \"d/x.tlv\";";
        return true;
    };
    std::ostringstream o, e;
    EXPECT_EQ(tlv::tlvc::run({"--check", "t.tlv"}, forever, nullptr, o, e), 1);
    EXPECT_NE(e.str().find(": imports nested deeper than 64 files"), std::string::npos) << e.str();
    // An include directory, and a message of the imported file used by name.
    const Outcome found = run_tlvc({{"t.tlv", "import \"p.tlv\";\nmessage m { p a = 1; }"},
                                {"inc/p.tlv", "message p { u8 x = 1 [host]; }"}},
                               {"-I", "inc", "t.tlv"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.written.count("./t.tlv.h"), 1u);
    EXPECT_NE(found.written.at("./t.tlv.h").find("#include \"p.tlv.h\""), std::string::npos);
    // The make rule of --depfile names the schema and what it imports.
    const Outcome rule = run_tlvc({{"t.tlv", "import \"p.tlv\";\nmessage m { p a = 1; }"},
                                   {"inc/p.tlv", "message p { u8 x = 1; }"}},
                                  {"-I", "inc", "--depfile", "-o", "out", "t.tlv"});
    EXPECT_EQ(rule.written.at("out/t.tlv.d"), "out/t.tlv.h out/t.tlv.c: inc/p.tlv t.tlv\n");
}

struct UsageCase {
    std::vector<std::string> args;
    int status;
};

TEST(Usage, ErrorsExitWithTwoAndHelpWithZero) {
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
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "(no arguments)" : c.args[0]);
        EXPECT_TRUE(c.status == 0 ? !r.out.empty() : !r.err.empty());
    }
}

TEST(Output, TwoRunsWriteTheSameBytes) {
    const std::map<std::string, std::string> files = {
        {"t.tlv", "import \"p.tlv\";\n/// doc\nmessage m { p a = 1; u32 v[] = 2; }\nmessage n { i32 x = 1; n c[] = 2; }"},
        {"p.tlv", "message p { u8 x = 1; group g = 2 { u8 a; u16 b; } }"}};
    const Outcome first = run_tlvc(files, {"-o", "out", "t.tlv"});
    const Outcome second = run_tlvc(files, {"-o", "out", "t.tlv"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.written.size(), 2u);
    EXPECT_EQ(first.written, second.written);
}

TEST(Output, PythonModuleInsteadOfTheCFiles) {
    const std::map<std::string, std::string> files = {
        {"my-rec.tlv", "import \"p.tlv\";\nmessage m { p a = 1; u8 from = 2; }\nmessage list { u8 x = 1; }"},
        {"inc/p.tlv", "message p { u8 x = 1; group g = 2 { u8 a; } }"}};
    const Outcome r = run_tlvc(files, {"-I", "inc", "--python", "--depfile", "-o", "out", "my-rec.tlv"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.written.size(), 2u);
    EXPECT_EQ(r.written.at("out/my_rec_tlv.d"), "out/my_rec_tlv.py: inc/p.tlv my-rec.tlv\n");
    const std::string &module = r.written.at("out/my_rec_tlv.py");
    EXPECT_NE(module.find("\nimport p_tlv\n"), std::string::npos);
    EXPECT_NE(module.find("    a: p_tlv.p = "), std::string::npos);
    EXPECT_NE(module.find("cls=p_tlv.p_g)"), std::string::npos);  // an imported message's group
    EXPECT_NE(module.find("    from_: int = 0\n"), std::string::npos);
    EXPECT_NE(module.find("\nclass list_:\n"), std::string::npos);
    EXPECT_TRUE(run_tlvc(files, {"-I", "inc", "--python", "-o", "out", "my-rec.tlv"}).written.at("out/my_rec_tlv.py") ==
                module);  // the same bytes from every run
}

}  // namespace
