// SPDX-License-Identifier: MIT
// The public headers compile as strict C99; the C translation unit drives
// every family through the C interface.
#include <gtest/gtest.h>

extern "C" int tlv_c_api_check(void);

TEST(CInterface, BuildsAndReadsEveryLayoutFromC) { EXPECT_EQ(0, tlv_c_api_check()); }

extern "C" int tlv_c_recursive_table_check(void);

TEST(CInterface, DeclaresRecursiveTablesInC) { EXPECT_EQ(0, tlv_c_recursive_table_check()); }

extern "C" int tlv_c_reentrant_check(void);

TEST(CInterface, DecodesUnderAConstSelfCountingTableFromC) {
    EXPECT_EQ(0, tlv_c_reentrant_check());
}

extern "C" int tlv_c_version_check(void);

TEST(CInterface, ReportsTheHeadersVersionFromC) { EXPECT_EQ(0, tlv_c_version_check()); }

extern "C" int tlv_c_frame_check(void);

TEST(CInterface, WritesAndReadsFramesFromC) { EXPECT_EQ(0, tlv_c_frame_check()); }
