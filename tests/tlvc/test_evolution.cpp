// SPDX-License-Identifier: MIT
// Records of two versions of a schema (evolve/evolve_v1.tlv and
// evolve_v2.tlv), each encoded by its own version's compiled codecs and
// decoded by the other's, strict and lenient: what the changes that tlvc
// --compat accepts leave of every record, and what the three it reports do
// to old readers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "compiler.hpp"
#include "evolve_peer.h"
#include "tlv/template.h"

namespace test_evolution {
namespace {

using Writer = int32_t (*)(int, uint8_t *, int32_t, int32_t *);
using Reader = int32_t (*)(int, const uint8_t *, int32_t, uint32_t, char *, size_t);

struct Crossing {
    const char *what;
    int record;
    int writer;      // the version that encodes; the other one decodes
    uint32_t flags;  // the reader's call flags
    int32_t status;
    const char *seen;  // what the reader decoded (when it decoded)
};

constexpr uint32_t kLenient = 0, kStrict = TLVU_CF_STRICT;

const Crossing kCrossings[] = {
    // New readers, old writers: every change of the schema is survived.
    {"added fields read as zero", EVOLVE_ADDED, 1, kStrict, TLV_RC_OK, "id=7 name=seven port=0 at=0,0"},
    {"added fields read as zero", EVOLVE_ADDED, 1, kLenient, TLV_RC_OK, "id=7 name=seven port=0 at=0,0"},
    {"a removed field is skipped", EVOLVE_REMOVED, 1, kStrict, TLV_RC_OK, "id=7 tail=5"},
    {"a removed field is skipped", EVOLVE_REMOVED, 1, kLenient, TLV_RC_OK, "id=7 tail=5"},
    {"renamed and moved", EVOLVE_RENAMED, 1, kStrict, TLV_RC_OK, "ident=7 first=1 second=513 closing=-3 depth=9"},
    {"renamed and moved", EVOLVE_RENAMED, 1, kLenient, TLV_RC_OK, "ident=7 first=1 second=513 closing=-3 depth=9"},
    {"one value into an array of one", EVOLVE_SINGLE, 1, kStrict, TLV_RC_OK, "value=1: 4660"},
    {"one value into an array of one", EVOLVE_SINGLE, 1, kLenient, TLV_RC_OK, "value=1: 4660"},
    {"nested messages grew", EVOLVE_NESTED, 1, kStrict, TLV_RC_OK, "at=-1,0 trail=2: 10,0 20,0"},
    {"nested messages grew", EVOLVE_NESTED, 1, kLenient, TLV_RC_OK, "at=-1,0 trail=2: 10,0 20,0"},
    {"a string with more room", EVOLVE_LONGER_NAME, 1, kStrict, TLV_RC_OK, "name=abc"},
    {"a string with more room", EVOLVE_LONGER_NAME, 1, kLenient, TLV_RC_OK, "name=abc"},
    {"an array with more room", EVOLVE_LONGER_LIST, 1, kStrict, TLV_RC_OK, "list=2: 1 2 0"},
    {"an array with more room", EVOLVE_LONGER_LIST, 1, kLenient, TLV_RC_OK, "list=2: 1 2 0"},
    {"one value into an array of two", EVOLVE_MORE_VALUES, 1, kStrict, TLV_RC_OK, "value=1: 11 0"},
    {"one value into an array of two", EVOLVE_MORE_VALUES, 1, kLenient, TLV_RC_OK, "value=1: 11 0"},
    // Old readers, new writers: the fields they do not know are skipped.
    {"added fields are skipped", EVOLVE_ADDED, 2, kStrict, TLV_RC_OK, "id=8 name=eight"},
    {"added fields are skipped", EVOLVE_ADDED, 2, kLenient, TLV_RC_OK, "id=8 name=eight"},
    {"added fields are reported when asked", EVOLVE_ADDED, 2, kStrict | TLVU_CF_REPORT_UNKNOWN,
     TLV_RC_UNKNOWN_TYPE, "id=8 name=eight"},
    {"a removed field reads as zero", EVOLVE_REMOVED, 2, kStrict, TLV_RC_OK, "id=8 legacy=0 tail=6"},
    {"a removed field reads as zero", EVOLVE_REMOVED, 2, kLenient, TLV_RC_OK, "id=8 legacy=0 tail=6"},
    {"renamed and moved", EVOLVE_RENAMED, 2, kStrict, TLV_RC_OK, "id=8 a=2 b=1027 last=-4 level=10"},
    {"renamed and moved", EVOLVE_RENAMED, 2, kLenient, TLV_RC_OK, "id=8 a=2 b=1027 last=-4 level=10"},
    {"an array of one into one value", EVOLVE_SINGLE, 2, kStrict, TLV_RC_OK, "value=4661"},
    {"an array of one into one value", EVOLVE_SINGLE, 2, kLenient, TLV_RC_OK, "value=4661"},
    {"nested fields are skipped", EVOLVE_NESTED, 2, kStrict, TLV_RC_OK, "at.x=-2 trail=3: 30 40 50"},
    {"nested fields are skipped", EVOLVE_NESTED, 2, kLenient, TLV_RC_OK, "at.x=-2 trail=3: 30 40 50"},
    // ... and the three changes tlvc --compat reports as breaking old readers.
    {"a longer string is refused", EVOLVE_LONGER_NAME, 2, kStrict, TLV_RC_ERROR, nullptr},
    {"a longer string is cut", EVOLVE_LONGER_NAME, 2, kLenient, TLV_RC_OK, "name=a longe"},
    {"more elements are refused", EVOLVE_LONGER_LIST, 2, kStrict, TLV_RC_ARRAY_FULL, nullptr},
    {"more elements are refused", EVOLVE_LONGER_LIST, 2, kLenient, TLV_RC_ARRAY_FULL, nullptr},
    {"a second value is refused", EVOLVE_MORE_VALUES, 2, kStrict, TLV_RC_ERROR, nullptr},
    {"a second value replaces the first", EVOLVE_MORE_VALUES, 2, kLenient, TLV_RC_OK, "value=13"},
};

void PrintTo(const Crossing &c, std::ostream *os) {
    *os << c.what << ", version " << c.writer << " to " << 3 - c.writer
        << ((c.flags & TLVU_CF_STRICT) != 0 ? ", strict" : ", lenient");
}

class Evolution : public ::testing::TestWithParam<Crossing> {};

TEST_P(Evolution, TheOtherVersionDecodesTheRecord) {
    const Crossing &c = GetParam();
    const Writer write = c.writer == 1 ? evolve_v1_write : evolve_v2_write;
    const Reader read = c.writer == 1 ? evolve_v2_read : evolve_v1_read;
    uint8_t wire[256];
    int32_t used = 0;
    ASSERT_EQ(write(c.record, wire, static_cast<int32_t>(sizeof wire), &used), TLV_RC_OK);
    char seen[128];
    EXPECT_EQ(read(c.record, wire, used, c.flags, seen, sizeof seen), c.status) << c.what;
    if (c.seen != nullptr) {
        EXPECT_STREQ(seen, c.seen) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Records, Evolution, ::testing::ValuesIn(kCrossings));

// The verdict on the same two files: the changes above are accepted but
// the last three, which break old readers only (and pass once every reader
// is upgraded first).
TEST(Evolution, CompatReportsExactlyTheChangesOldReadersFailOn) {
    const std::string dir = EVOLVE_SCHEMAS;
    auto run = [&](std::vector<std::string> args, std::string *err) {
        std::ostringstream out, e;
        const int status = tlv::tlvc::run(args, tlv::schema::read_file, nullptr, out, e);
        *err = e.str();
        return status;
    };
    const std::string v1 = dir + "/evolve_v1.tlv", v2 = dir + "/evolve_v2.tlv";
    std::string err;
    EXPECT_EQ(run({"--compat", v1, v2}, &err), 1);
    std::istringstream lines(err);
    std::string line;
    std::vector<std::string> reported;
    int renames = 0;
    while (std::getline(lines, line)) {
        if (line.find(": note: ") != std::string::npos) ++renames;
        else reported.push_back(line);
    }
    EXPECT_EQ(renames, 6) << err;  // in 'renamed': four fields, a group and its two members
    ASSERT_EQ(reported.size(), 3u) << err;
    EXPECT_NE(reported[0].find("evolve_v2.tlv:16:34: 'longer_name.name' (type 1)"), std::string::npos) << err;
    EXPECT_NE(reported[1].find("evolve_v2.tlv:18:27: 'longer_list.list' (type 1)"), std::string::npos) << err;
    EXPECT_NE(reported[2].find("evolve_v2.tlv:20:27: 'more_values.value' (type 1)"), std::string::npos) << err;
    for (const std::string &r : reported) {
        EXPECT_NE(r.find("evolve_v1.tlv:"), std::string::npos) << r;
        EXPECT_EQ(r.substr(r.size() - 18), "breaks old readers") << r;
    }
    EXPECT_EQ(run({"--compat", "--readers-first", v1, v2}, &err), 0) << err;
}

}  // namespace
}  // namespace test_evolution
