// SPDX-License-Identifier: MIT
// The frame reader over each source (descriptor, FILE *, memory, a read
// function), its bounded buffer, read failures and its allocations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "frame_stream.hpp"
#include "support/hook_recorder.hpp"

using namespace tlvtest;

namespace test_frame_sources {
namespace {

// Runs the same framed stream through each kind of source and expects the same events from all of
// them. The fixture builds the stream from its records and derives the expected events by adding
// up frame sizes; the tests open a reader, drain it or step through it, and close it. Further
// tests cover a source that fails and then recovers, the single allocation a reader makes, and the
// arguments it refuses. The base fixture's hook log also checks after each test that no block
// stays allocated.
class FrameReader : public EngineTest {
protected:
    // Three records and the events of reading their frames.
    const std::vector<Bytes> records = {record_of(10, 1), record_of(0, 2), record_of(300, 3)};
    // Members are initialised in declaration order, so this has to stay below the records it is
    // built from.
    const Bytes stream = frames_of(records);
    std::vector<Event> want() const {
        std::vector<Event> events;
        uint64_t at = 0;
        for (const Bytes &r : records) {
            events.push_back(record_at(at, r));
            // The frames start at 0, 26 and 42, and the end event falls at 42 + 16 + 300 = 358.
            at += TLV_FRAME_HEADER_SIZE + r.size();
        }
        events.push_back(end_at(at));
        return events;
    }
};

// A temporary file holding `bytes`, positioned at its start.
FILE *file_with(const Bytes &bytes) {
    FILE *f = std::tmpfile();
    // A function that returns a value cannot use the ASSERT macros, hence EXPECT. The caller
    // closes the file, which also deletes it.
    EXPECT_NE(nullptr, f);
    EXPECT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::rewind(f);
    return f;
}

TEST_F(FrameReader, ReadsAFileDescriptorAFileAPipeAndMemoryAlike) {
    FILE *f = file_with(stream);
    tlv_frame_reader *r = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_open_file(&r, f, 300));
    EXPECT_EQ(want(), drain(r));
    tlv_frame_reader_close(r);

    // The descriptor shares its position with the FILE, which the first pass left at the end.
    // Closing a reader leaves its source open, so f can be used again here and is closed by the
    // test.
    std::rewind(f);
    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_open_fd(&r, fileno(f), 300));
    EXPECT_EQ(want(), drain(r));
    tlv_frame_reader_close(r);
    std::fclose(f);

    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    // Nothing reads the pipe yet, so the whole stream has to fit in its buffer; 358 bytes do.
    ASSERT_EQ(static_cast<ssize_t>(stream.size()), write(ends[1], stream.data(), stream.size()));
    // Without this the reader would block after the last frame, since a pipe reports its end only
    // once no writer is left.
    close(ends[1]);
    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_open_fd(&r, ends[0], 300));
    EXPECT_EQ(want(), drain(r));
    tlv_frame_reader_close(r);
    close(ends[0]);

    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_open_memory(&r, stream.data(), stream.size(), 300));
    EXPECT_EQ(want(), drain(r));
    tlv_frame_reader_close(r);
}

TEST_F(FrameReader, HandsOutMemoryRecordsWhereTheyLieAndKeepsAnsweringAtTheEnd) {
    tlv_frame_reader *r = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_open_memory(&r, stream.data(), stream.size(), 300));
    tlv_frame_item item;
    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_next(r, &item));
    // The record points into the caller's memory instead of a copy, so that memory has to outlive
    // the use of the item.
    EXPECT_EQ(stream.data() + TLV_FRAME_HEADER_SIZE, item.record);
    while (tlv_frame_reader_next(r, &item) == TLV_RC_OK) {
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TLV_RC_NOT_FOUND, tlv_frame_reader_next(r, &item));
        EXPECT_EQ(stream.size(), item.offset);
    }
    tlv_frame_reader_close(r);
}

TEST_F(FrameReader, ManyFramesOfMixedSizesPassThroughTheBoundedBuffer) {
    std::vector<Bytes> many;
    // Every third record is close to the limit of 70000 (70000, 69997, 69994, 69991) with short
    // ones between. The total of about 280,000 bytes far exceeds one largest frame, so buffer
    // space has to be reused.
    for (unsigned i = 0; i < 12; ++i)
        many.push_back(record_of(i % 3 == 0 ? 70000 - i : i * 37 % 500, i));
    const Bytes s = frames_of(many);
    std::vector<Event> events;
    uint64_t at = 0;
    for (const Bytes &r : many) {
        events.push_back(record_at(at, r));
        at += TLV_FRAME_HEADER_SIZE + r.size();
    }
    events.push_back(end_at(at));
    for (Feed feed : {Feed::memory, Feed::uneven}) EXPECT_EQ(events, read_all(s, 70000, feed));
}

// A read function that fails once, at its second call, then reads on.
struct Flaky {
    const Bytes *stream;
    size_t at = 0;
    int calls = 0;
};

int32_t read_flaky(void *context, void *into, uint32_t size) {
    auto *f = static_cast<Flaky *>(context);
    // A negative errno value signals failure. The position stays put, so the next call delivers
    // the bytes that follow the first 7.
    if (++f->calls == 2) return -EIO;
    // At most 7 bytes per call splits even the 16-byte header over three reads. Once the stream is
    // used up n is 0, which signals the end.
    const size_t n = std::min<size_t>({size, 7, f->stream->size() - f->at});
    std::copy_n(f->stream->data() + f->at, n, static_cast<uint8_t *>(into));
    f->at += n;
    return static_cast<int32_t>(n);
}

TEST_F(FrameReader, AReadFailureIsReportedAndLosesNothing) {
    Flaky flaky{&stream};
    tlv_frame_reader *r = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_open(&r, read_flaky, &flaky, 300));
    tlv_frame_item item;
    ASSERT_EQ(TLV_RC_ERROR, tlv_frame_reader_next(r, &item));
    EXPECT_EQ(EIO, item.read_error);
    // The offset counts the 7 bytes already received, although the unfinished frame starts at 0.
    // The drain below still yields the first record at 0, so those bytes were kept.
    EXPECT_EQ(7u, item.offset);
    EXPECT_EQ(want(), drain(r));
    tlv_frame_reader_close(r);
}

TEST_F(FrameReader, ANonBlockingDescriptorWithNothingToReadSaysEagain) {
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    // The write end is still open, so an empty pipe gives an error here and not an end of stream.
    ASSERT_EQ(0, fcntl(ends[0], F_SETFL, O_NONBLOCK));
    tlv_frame_reader *r = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_open_fd(&r, ends[0], 300));
    tlv_frame_item item;
    ASSERT_EQ(TLV_RC_ERROR, tlv_frame_reader_next(r, &item));
    // POSIX allows these two codes to differ, so either is accepted.
    EXPECT_TRUE(item.read_error == EAGAIN || item.read_error == EWOULDBLOCK);
    ASSERT_EQ(static_cast<ssize_t>(stream.size()), write(ends[1], stream.data(), stream.size()));
    close(ends[1]);
    EXPECT_EQ(want(), drain(r));
    tlv_frame_reader_close(r);
    close(ends[0]);
}

TEST_F(FrameReader, AllocatesOneBlockOfTheBoundedBufferThroughTheHooks) {
    struct {
        uint32_t largest;
        bool memory;
        // Bounds on the block's length. The buffer has a fixed minimum and grows to hold one
        // largest frame, 100000 + 16 bytes; 256 bytes are left for the reader's own state. A
        // memory source needs no buffer, so its block stays within that allowance.
        uint32_t least, most;
    } cases[] = {
        {300, false, TLV_FRAME_READ_BUFFER, TLV_FRAME_READ_BUFFER + 256},
        {100000, false, 100016, 100016 + 256},
        {100000, true, 1, 256},
    };
    for (const auto &c : cases) {
        log().reset();
        tlv_frame_reader *r = nullptr;
        // Descriptor 0 is only a valid number here; no record is requested from it.
        ASSERT_EQ(TLV_RC_OK, c.memory ? tlv_frame_reader_open_memory(&r, stream.data(), 10, c.largest)
                                      : tlv_frame_reader_open_fd(&r, 0, c.largest));
        ASSERT_EQ(1u, log().live_blocks());
        const uint32_t length = log().live.begin()->second;
        EXPECT_GE(length, c.least);
        EXPECT_LE(length, c.most);
        tlv_frame_reader_close(r);
        EXPECT_EQ(0u, log().live_blocks());
    }
    log().reset();
    // The reset put the call count back to 0, so 1 means the very next allocation.
    log().fail_malloc_at = 1;
    tlv_frame_reader *r = nullptr;
    EXPECT_EQ(TLV_RC_NO_MEMORY, tlv_frame_reader_open_fd(&r, 0, 300));
    EXPECT_EQ(nullptr, r);
}

TEST_F(FrameReader, RefusesBadArguments) {
    tlv_frame_reader *r = nullptr;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_open_fd(&r, 0, 0));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_open_fd(&r, 0, TLV_FRAME_LARGEST_RECORD + 1));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_open_fd(&r, -1, 300));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_open_fd(nullptr, 0, 300));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_open_file(&r, nullptr, 300));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_open(&r, nullptr, nullptr, 300));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_open_memory(&r, nullptr, 1, 300));
    // One check after all the refused opens shows that none of them stored a reader.
    EXPECT_EQ(nullptr, r);
    tlv_frame_item item;
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_next(nullptr, &item));
    // Null memory of size 0 is a valid empty stream, whose first read already reports the end.
    ASSERT_EQ(TLV_RC_OK, tlv_frame_reader_open_memory(&r, nullptr, 0, 300));
    EXPECT_EQ(TLV_RC_BAD_PARAM, tlv_frame_reader_next(r, nullptr));
    EXPECT_EQ(TLV_RC_NOT_FOUND, tlv_frame_reader_next(r, &item));
    tlv_frame_reader_close(r);
    tlv_frame_reader_close(nullptr);
}

}  // namespace
}  // namespace test_frame_sources
