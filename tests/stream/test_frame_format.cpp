// SPDX-License-Identifier: MIT
// The frame's bytes (tlv_frame_write) and the need query (tlv_frame_need).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "frame_stream.hpp"

using namespace tlvtest;

namespace test_frame_format {
namespace {

// Checks the bytes of a written frame, then the query that says how many bytes a frame still lacks
// or how many to drop. Both rest on one layout: a 16-byte header of sync word, record length,
// header check and frame check, four bytes each, followed by the record. The helpers read a header
// field back and find the next sync word by plain search, which gives the damage tests an
// independent answer to compare with.
uint32_t field(const Bytes &frame, size_t at) {
    uint32_t v;
    std::memcpy(&v, frame.data() + at, 4);
    return ntohl(v);
}

// Where a sync word, or its beginning cut by the end, next begins after the
// first byte: how far a damaged frame is dropped.
uint32_t next_sync(const Bytes &b) {
    static const uint8_t sync[4] = {0xF8, 0xA7, 0xC6, 0x9B};
    // The compare shrinks to the bytes that remain, so a tail of F8 A7 matches because later bytes
    // may complete it: {1, F8, A7} gives 1. Starting at 1 skips the sync word the frame itself
    // begins with.
    for (size_t at = 1; at < b.size(); ++at)
        if (std::memcmp(b.data() + at, sync, std::min<size_t>(4, b.size() - at)) == 0)
            return static_cast<uint32_t>(at);
    return static_cast<uint32_t>(b.size());
}

}  // namespace

TEST(FrameWrite, LaysOutSyncLengthAndBothChecksInNetworkOrder) {
    const Bytes record = {0, 0, 0, 1, 0, 5, 0, 2, 0xAA, 0xBB};
    const Bytes frame = frame_of(record);
    ASSERT_EQ(26u, frame.size());
    EXPECT_EQ((Bytes{0xF8, 0xA7, 0xC6, 0x9B, 0, 0, 0, 10}), Bytes(frame.begin(), frame.begin() + 8));
    EXPECT_EQ(tlv_crc32c(0, frame.data(), 8), field(frame, 8));
    // The frame check continues over the first 12 bytes, so it covers the header check as well as
    // the record.
    EXPECT_EQ(tlv_crc32c(tlv_crc32c(0, frame.data(), 12), record.data(), record.size()),
              field(frame, 12));
    EXPECT_EQ(record, Bytes(frame.begin() + 16, frame.end()));
}

TEST(FrameWrite, WritesTheSameBytesOnEveryPlatform) {
    // Literal check values catch a change in the checksum itself, which expectations computed with
    // tlv_crc32c would follow unnoticed.
    EXPECT_EQ((Bytes{0xF8, 0xA7, 0xC6, 0x9B, 0, 0, 0, 4, 0x6C, 0x8F, 0x59, 0x97, 0x2F, 0x10, 0xF4,
                     0x8F, 0, 0, 0, 0}),
              frame_of(Bytes(4, 0)));
}

TEST(FrameWrite, TakesARecordAlreadyInPlaceAndRefusesWhatDoesNotFit) {
    const Bytes record = record_of(40, 9);
    Bytes out(16 + 40);
    std::copy(record.begin(), record.end(), out.begin() + 16);
    uint32_t written = 0;
    ASSERT_EQ(TLV_RC_OK, tlv_frame_write(out.data(), 56, out.data() + 16, 40, &written));
    EXPECT_EQ(frame_of(record), out);

    const Bytes before = out;
    EXPECT_EQ(TLV_RC_NO_MEMORY, tlv_frame_write(out.data(), 55, record.data(), 40, &written));
    EXPECT_EQ(56u, written);
    // The length limit outranks the capacity: 56 bytes are too few here as well, yet the status is
    // not the one for lack of room.
    EXPECT_EQ(TLV_RC_ERROR, tlv_frame_write(out.data(), 56, record.data(),
                                            TLV_FRAME_LARGEST_RECORD + 1, &written));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_write(out.data(), 56, nullptr, 1, &written));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_write(nullptr, 56, record.data(), 40, &written));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_write(out.data(), 56, record.data(), 40, nullptr));
    EXPECT_EQ(before, out);
    // A null record is accepted when its length is 0 and gives a bare header. This call overwrites
    // the buffer, so it has to follow the comparison.
    EXPECT_EQ(TLV_RC_OK, tlv_frame_write(out.data(), 16, nullptr, 0, &written));
    EXPECT_EQ(16u, written);
}

// Every prefix of a frame needs exactly the bytes that are missing (once
// the header is there; before that, the rest of the header), and the whole
// frame is complete.
TEST(FrameNeed, EveryPrefixOfAFrameAsksForTheRest) {
    const Bytes frame = frame_of(record_of(50, 3));
    for (uint32_t size = 0; size < frame.size(); ++size) {
        uint32_t count = 0;
        ASSERT_EQ(TLV_RC_TRUNCATED, tlv_frame_need(frame.data(), size, 50, &count)) << size;
        // With 5 bytes the header lacks 11; with 20 the length is known and 66 - 20 = 46 are
        // missing.
        EXPECT_EQ(size < 16 ? 16 - size : frame.size() - size, count) << size;
    }
    uint32_t count = 0;
    EXPECT_EQ(TLV_RC_OK, tlv_frame_need(frame.data(), 66, 50, &count));
    EXPECT_EQ(66u, count);
}

TEST(FrameNeed, DamagedBytesSayHowFarToTheNextSyncWord) {
    const Bytes frame = frame_of(record_of(50, 3));
    struct {
        const char *name;
        Bytes bytes;
        uint32_t largest;
        int32_t status;
        uint32_t count;
    } cases[] = {
        {"not a sync word, one following", {1, 2, 0xF8, 0xA7, 0xC6, 0x9B, 0}, 50, TLV_RC_ERROR, 2},
        {"a sync word's beginning cut by the end", {1, 0xF8, 0xA7}, 50, TLV_RC_ERROR, 1},
        {"no sync word at all", {1, 2, 3, 0xF8, 0}, 50, TLV_RC_ERROR, 5},
        {"the beginning of a sync word", {0xF8, 0xA7}, 50, TLV_RC_TRUNCATED, 14},
        {"a length above the largest", frame, 49, TLV_RC_ERROR, next_sync(frame)},
        {"a length above the largest, header only", Bytes(frame.begin(), frame.begin() + 16), 49,
         TLV_RC_ERROR, next_sync(Bytes(frame.begin(), frame.begin() + 16))},
    };
    // The header-only case shows that an excessive length is refused at once, without asking for
    // the 50 record bytes first.
    for (const auto &c : cases) {
        uint32_t count = 99;
        EXPECT_EQ(c.status, tlv_frame_need(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()),
                                           c.largest, &count))
            << c.name;
        EXPECT_EQ(c.count, count) << c.name;
    }
    // Any flipped byte damages the frame.
    for (size_t at = 0; at < frame.size(); ++at) {
        Bytes f = frame;
        // At byte 7 the flip turns the length 50 (0x32) into 34 (0x22), which is within the limit,
        // so the limit alone cannot expose it.
        f[at] ^= 0x10;
        uint32_t count = 0;
        EXPECT_EQ(TLV_RC_ERROR, tlv_frame_need(f.data(), 66, 50, &count)) << at;
        EXPECT_EQ(next_sync(f), count) << at;
    }
}

TEST(FrameNeed, RefusesNullArguments) {
    uint32_t count = 7;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_need(nullptr, 1, 10, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_need("x", 1, 10, nullptr));
    // Null with size 0 is an empty prefix, not an error, and asks for a whole header.
    EXPECT_EQ(TLV_RC_TRUNCATED, tlv_frame_need(nullptr, 0, 10, &count));
    EXPECT_EQ(16u, count);
}

}  // namespace test_frame_format
