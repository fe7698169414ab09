// SPDX-License-Identifier: MIT
// tlvc --wireshark on schemas held in memory: its options and their
// refusals, what it writes, and the filter-field names of nested and
// recursive messages (the dissector's behaviour is tested in tshark, in
// test_dissector.cpp).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler.hpp"
#include "wireshark.hpp"

namespace {

// Runs the schema compiler's entry point inside the test process, with no files on disk. A schema
// string goes in through a reader callback, and a writer callback collects each output text in a
// map keyed by path, next to the exit status and stderr. The tests pick the generated Lua script
// out of that map and search it for exact lines, or pull out its filter names in order of
// registration and compare the whole list. Refusals are checked by status and message, mostly with
// a check that the map stayed empty.
struct Outcome {
    int status;
    std::string err;
    std::map<std::string, std::string> written;
};

// The reader knows the one path in name and fails for others. The schema's name is added after
// args, so options that end in one wanting a value would take the name as that value. Text on
// stdout is captured but dropped.
Outcome run_tlvc(const std::string &schema, std::vector<std::string> args, const std::string &name = "t.tlv") {
    Outcome r;
    auto reader = [&](const std::string &path, std::string *text) {
        if (path != name) return false;
        *text = schema;
        return true;
    };
    auto writer = [&r](const std::string &path, const std::string &text) {
        r.written[path] = text;
        return true;
    };
    args.push_back(name);
    std::ostringstream out, err;
    r.status = tlv::tlvc::run(args, reader, writer, out, err);
    r.err = err.str();
    return r;
}

const char kFlow[] =
    "message endpoint { bytes[4] addr = 1; u16 port = 2; }\n"
    "message flow { endpoint src = 1; endpoint dst = 2; group g = 3 { u8 a; u16 b; } }\n";

// The filter fields a dissector registers for the schema's fields, in order.
std::vector<std::string> filter_fields(std::string lua) {
    // Cuts the script at the marker, so that mentions of ProtoField in the code after it are not
    // counted. Without the marker find gives npos, and substr keeps the whole script.
    lua = lua.substr(0, lua.find("-- ---- the walk"));
    std::vector<std::string> out;
    for (size_t at = lua.find("ProtoField."); at != std::string::npos; at = lua.find("ProtoField.", at + 1)) {
        const size_t open = lua.find('"', at), close = lua.find('"', open + 1);
        // The first quoted string after the match is the filter name, taken if its quote opens on
        // the same line. A mention with no string on its line finds a later quote or npos, neither
        // of which is below the newline's position.
        if (open < lua.find('\n', at)) out.push_back(lua.substr(open + 1, close - open - 1));
    }
    return out;
}

// A path that was not written gives an empty string, so a search in it fails the expectation
// instead of dereferencing end().
std::string lua_of(const Outcome &r, const std::string &path = "./t.lua") {
    const auto it = r.written.find(path);
    return it == r.written.end() ? "" : it->second;
}

TEST(WiresharkOptions, AreRefusedWithExitTwo) {
    struct Case {
        std::vector<std::string> args;
        const char *message;  // the first line on stderr
    } cases[] = {
        {{"--wireshark", "--udp-port", "0"}, "tlvc: --udp-port needs ports 1 to 65535"},
        {{"--wireshark", "--udp-port", "65536"}, "tlvc: --udp-port needs ports 1 to 65535"},
        {{"--wireshark", "--tcp-port", "53,"}, "tlvc: --tcp-port needs ports 1 to 65535"},
        {{"--wireshark", "--tcp-port", "5x"}, "tlvc: --tcp-port needs ports 1 to 65535"},
        {{"--wireshark", "--message", "--udp-port"}, "tlvc: --message needs a name"},
        {{"--wireshark", "--message", "nowhere"}, "tlvc: t.tlv: the schema has no message 'nowhere'"},
        {{"--wireshark", "--protocol", "Flow"},
         "tlvc: --protocol needs a name of lower-case letters, digits and '_' that starts with a letter"},
        {{"--wireshark", "--protocol", "a.b"},
         "tlvc: --protocol needs a name of lower-case letters, digits and '_' that starts with a letter"},
        {{"--udp-port", "53"}, "tlvc: --message, --protocol, --udp-port, --tcp-port and --framed go with --wireshark"},
        {{"--framed"}, "tlvc: --message, --protocol, --udp-port, --tcp-port and --framed go with --wireshark"},
    };
    for (const Case &c : cases) {
        const Outcome r = run_tlvc(kFlow, c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        // Stderr may hold more lines after the message, so the comparison stops at the first
        // newline.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
        EXPECT_TRUE(r.written.empty()) << c.message;
    }
}

TEST(WiresharkOutput, IsOneLuaFileWithTheRootsFieldsByPath) {
    const Outcome r = run_tlvc(kFlow, {"--wireshark", "--udp-port", "53,5353", "--tcp-port", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.written.size(), 1u);  // no C files
    const std::string lua = lua_of(r);
    EXPECT_NE(lua.find("local proto = Proto(\"t\", \"flow records (t.tlv)\")"), std::string::npos);
    EXPECT_NE(lua.find("local UDP_PORTS = {53, 5353}\nlocal TCP_PORTS = {7}\nlocal FRAMED = false"), std::string::npos);
    EXPECT_NE(lua_of(run_tlvc(kFlow, {"--wireshark", "--framed"})).find("\nlocal FRAMED = true"), std::string::npos);
    // The root's own fields come first, with a group's members right after it, then the fields of
    // each message it holds. endpoint is held as src and dst, so it is registered twice: 5 names
    // of flow and 2 for each place make 9.
    EXPECT_EQ(filter_fields(lua),
              (std::vector<std::string>{"t.src", "t.dst", "t.g", "t.g.a", "t.g.b", "t.src.addr", "t.src.port",
                                        "t.dst.addr", "t.dst.port"}));
    // --message and --protocol choose the root and the filter name.
    const Outcome other = run_tlvc(kFlow, {"--wireshark", "--message", "endpoint", "--protocol", "ep", "-o", "out"});
    // The script's file name still comes from the schema, t.lua in the directory given by -o,
    // while --protocol changes the prefix inside it.
    EXPECT_EQ(filter_fields(lua_of(other, "out/t.lua")), (std::vector<std::string>{"ep.addr", "ep.port"}));
    EXPECT_NE(lua_of(other, "out/t.lua").find("Proto(\"ep\", \"endpoint records (t.tlv, ep)\")"), std::string::npos);
    // --depfile names the dissector as what depends on the schema.
    const Outcome deps = run_tlvc(kFlow, {"--wireshark", "--depfile"});
    EXPECT_EQ(deps.written.at("./t.lua.d"), "./t.lua: t.tlv\n");
    // The same schema gives the same bytes.
    EXPECT_EQ(run_tlvc(kFlow, {"--wireshark", "--udp-port", "53,5353", "--tcp-port", "7"}).written, r.written);
}

TEST(WiresharkOutput, RecursiveMessagesShareTheirSecondLevelsFields) {
    const Outcome chain = run_tlvc("message node [host] { i32 value = 1; node next[] = 2; }", {"--wireshark"});
    ASSERT_EQ(chain.status, 0) << chain.err;
    // node is laid out once as the root and once below next. A third level adds no names, so
    // t.next.next has nothing beneath it.
    EXPECT_EQ(filter_fields(lua_of(chain)),
              (std::vector<std::string>{"t.value", "t.next", "t.next.value", "t.next.next"}));
    // The second site gives itself as the site of its next field. This loop lets a chain of any
    // depth use the names registered for the second level.
    EXPECT_NE(lua_of(chain).find("S[2].by_type[2] = {name = \"next\", kind = \"message\", message = \"node\", "
                                 "rep = \"variable\", site = S[2],"),
              std::string::npos);

    const Outcome mutual = run_tlvc("message a { u8 x = 1; b bs[] = 2; }\nmessage b { u8 y = 1; a as[] = 2; }",
                                    {"--wireshark", "--message", "a"});
    ASSERT_EQ(mutual.status, 0) << mutual.err;
    // With two messages in the cycle the names stop after each has appeared twice: a at the root
    // and at t.bs.as, b at t.bs and at t.bs.as.bs. The next a, at t.bs.as.bs.as, gets no fields of
    // its own.
    EXPECT_EQ(filter_fields(lua_of(mutual)),
              (std::vector<std::string>{"t.x", "t.bs", "t.bs.y", "t.bs.as", "t.bs.as.x", "t.bs.as.bs",
                                        "t.bs.as.bs.y", "t.bs.as.bs.as"}));
}

TEST(WiresharkOutput, OwnFieldsAvoidTheRootsNames) {
    // A field named tlv_ is refused by the checker (libtlv's prefix), so
    // tlv_ is always free when the root has a field named tlv.
    const Outcome r = run_tlvc("message m { u8 tlv = 1; }", {"--wireshark"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(lua_of(r).find("local RESERVED = \"t.tlv_\""), std::string::npos);
}

TEST(WiresharkOutput, TheDefaultRootIsTheOnlyMessageNoOtherHolds) {
    const Outcome r = run_tlvc("message inner { u8 a = 1; }\nmessage outer { inner i = 1; }", {"--wireshark"});
    EXPECT_NE(lua_of(r).find("\"outer records (t.tlv)\""), std::string::npos);
    // other is held by nobody, just like outer, so there is no single root to default to. The
    // message lists inner too, since --message may name it.
    const Outcome two = run_tlvc("message inner { u8 a = 1; }\nmessage outer { inner i = 1; }\n"
                                 "message other { u8 b = 1; }",
                                 {"--wireshark"});
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.err, "tlvc: t.tlv: the schema has several messages (inner, outer, other): name the root with "
                       "--message\n");
}

TEST(WiresharkOutput, TooManyPathsAreRefused) {
    // Each level holds the next twice: 2^15 places for the last one.
    std::string schema = "message m15 { u8 a = 1; }\n";
    // Builds m14 down to m0, each after the message it holds. Places double per level, so m15 is
    // reached at 2^15 = 32768 paths, above the limit of 20000. The schema stays at 16 short lines
    // while its expansion does not.
    for (int i = 14; i >= 0; --i)
        schema += "message m" + std::to_string(i) + " { m" + std::to_string(i + 1) + " l = 1; m" +
                  std::to_string(i + 1) + " r = 2; }\n";
    const Outcome r = run_tlvc(schema, {"--wireshark", "--message", "m0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tlvc: t.tlv: message 'm0' reaches its messages at too many paths: the dissector would need "
                     "more than 20000 filter fields\n");
    EXPECT_TRUE(r.written.empty());
}

TEST(WiresharkNames, ProtocolNamesComeFromTheFileName) {
    // Capitals become lower case, characters such as '-' and '.' become '_', and a leading digit
    // gets the prefix tlv_, so the result meets the rule that --protocol enforces. The output file
    // keeps the schema's own spelling, as Route-Table.lua shows.
    EXPECT_EQ(tlv::tlvc::protocol_name("flow"), "flow");
    EXPECT_EQ(tlv::tlvc::protocol_name("My-Flow.v2"), "my_flow_v2");
    EXPECT_EQ(tlv::tlvc::protocol_name("9p"), "tlv_9p");
    const Outcome r = run_tlvc(kFlow, {"--wireshark"}, "Route-Table.tlv");
    EXPECT_NE(lua_of(r, "./Route-Table.lua").find("Proto(\"route_table\""), std::string::npos);
}

}  // namespace
