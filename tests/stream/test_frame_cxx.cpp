// SPDX-License-Identifier: MIT
// Frames through the C++ layer (tlv/tlv.hpp).
#include <gtest/gtest.h>

#include <tlv/tlv.hpp>

#include "frame_stream.hpp"
#include "support/hook_recorder.hpp"

using namespace tlvtest;

using FrameCxx = EngineTest;

// Takes one 12-byte record through the C++ wrappers: its frame is 16 + 12 = 28 bytes and must
// equal the one frame_of builds through the C function. The reader and the need functions then see
// that frame with one stray byte behind it.
TEST_F(FrameCxx, MakesReadsAndMeasuresFrames) {
    const Bytes record = record_of(12, 4);
    auto frame = tlv::make_frame(tlv::bytes(record.data(), record.size()));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame_of(record), Bytes(frame->begin(), frame->end()));
    EXPECT_EQ(tlv::frame_size(12), frame->size());

    Bytes stream(frame->begin(), frame->end());
    stream.push_back(1);  // damage after it
    // The largest size equals the record's, so the limit itself must be accepted.
    auto reader = tlv::frame_reader::from_memory(tlv::bytes(stream.data(), stream.size()), 12);
    ASSERT_TRUE(reader);
    tlv::frame_item first = reader->next();
    ASSERT_EQ(tlv::status::ok, first.result_status());
    ASSERT_EQ(tlv::frame_item::kind::record, first.what());
    EXPECT_EQ(record, Bytes(first.record().begin(), first.record().end()));
    tlv::frame_item second = reader->next();
    EXPECT_EQ(tlv::frame_item::kind::damaged, second.what());
    EXPECT_EQ(28u, second.offset());
    EXPECT_EQ(1u, second.skipped());
    EXPECT_TRUE(reader->next().at_end());

    const tlv::bytes all(stream.data(), stream.size());
    EXPECT_TRUE(tlv::frame_need(all, 12).complete());
    // The count is the size of the first frame, 28, not the 29 bytes given.
    EXPECT_EQ(28u, tlv::frame_need(all, 12).count);
    // Twenty bytes hold the header and 4 of the 12 record bytes.
    EXPECT_TRUE(tlv::frame_need(tlv::bytes(stream.data(), 20), 12).more());
    // A limit of 11 makes the same header damage, since waiting could not help.
    EXPECT_TRUE(tlv::frame_need(all, 11).damaged());
    EXPECT_TRUE(tlv::array_need(tlv::bytes(stream.data(), 3), tlv::order::network).more());

    uint8_t small[20];
    EXPECT_EQ(tlv::status::no_memory,
              tlv::write_frame(small, sizeof small, tlv::bytes(record.data(), record.size())).error());
    EXPECT_EQ(tlv::status::bad_param, tlv::frame_reader::from_fd(-1, 10).error());
    EXPECT_EQ(tlv_crc32c(0, "123456789", 9), tlv::crc32c(tlv::bytes("123456789", 9)));
}
