// SPDX-License-Identifier: MIT
// The version the library reports is the one of its headers, and both are
// the release's version in the file VERSION.
#include <tlv/tlv.hpp>
#include <tlv/version.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace test_version {
namespace {

std::string version_file() {
    std::ifstream in(TLV_VERSION_FILE);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(Version, LibraryHeadersAndVersionFileAgree) {
    const std::string release = version_file();
    ASSERT_FALSE(release.empty()) << "cannot read " << TLV_VERSION_FILE;
    EXPECT_EQ(release, TLV_VERSION_STRING);
    EXPECT_STREQ(TLV_VERSION_STRING, tlv_version());
    EXPECT_STREQ(tlv_version(), tlv::version());
}

TEST(Version, NumbersSpellTheString) {
    const std::string spelled = std::to_string(TLV_VERSION_MAJOR) + "." +
                                std::to_string(TLV_VERSION_MINOR) + "." +
                                std::to_string(TLV_VERSION_PATCH);
    EXPECT_EQ(spelled, TLV_VERSION_STRING);
    EXPECT_EQ(TLV_VERSION_MAJOR * 10000 + TLV_VERSION_MINOR * 100 + TLV_VERSION_PATCH,
              TLV_VERSION_NUMBER);
    EXPECT_LT(TLV_VERSION_MINOR, 100);
    EXPECT_LT(TLV_VERSION_PATCH, 100);
}

}  // namespace
}  // namespace test_version
