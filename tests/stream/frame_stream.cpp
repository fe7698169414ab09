// SPDX-License-Identifier: MIT
#include "frame_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tlvtest {

// Builds framed byte streams for the tests and turns what a tlv_frame_reader hands out into a list
// of Event values that == can compare. Input goes through frame_of, so its bytes come from
// tlv_frame_write itself. Reading starts in read_all, which opens a reader over memory or over
// read_chunks, and goes on in drain, which asks for items until the end. The same small
// constructors, such as record_at, build the events in drain and the ones a test expects.
Bytes frame_of(const Bytes &record) {
    Bytes frame(TLV_FRAME_HEADER_SIZE + record.size());
    uint32_t written = 0;
    EXPECT_EQ(TLV_RC_OK, tlv_frame_write(frame.data(), static_cast<uint32_t>(frame.size()),
                                         record.data(), static_cast<uint32_t>(record.size()),
                                         &written));
    EXPECT_EQ(frame.size(), written);
    return frame;
}

Bytes frames_of(const std::vector<Bytes> &records) {
    Bytes stream;
    for (const Bytes &r : records) {
        const Bytes f = frame_of(r);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    return stream;
}

Bytes record_of(size_t length, unsigned seed) {
    Bytes r(length);
    // The remainder is at most F7, which is what keeps F8 out; seed 1 gives 31, 38, 45 and so on.
    for (size_t i = 0; i < length; ++i) r[i] = static_cast<uint8_t>((seed * 31 + i * 7) % 0xF8);
    return r;
}

std::ostream &operator<<(std::ostream &out, const Event &e) {
    return out << "{" << tlv_status_name(e.status) << " at " << e.offset << ", " << e.amount
               << (e.record.empty() ? "" : " bytes") << "}";
}

Event record_at(uint64_t offset, const Bytes &record) {
    return {TLV_RC_OK, offset, record.size(), record};
}
Event damage_at(uint64_t offset, uint64_t skipped) { return {TLV_RC_ERROR, offset, skipped, {}}; }
Event cut_at(uint64_t offset, uint64_t size) { return {TLV_RC_TRUNCATED, offset, size, {}}; }
Event end_at(uint64_t offset) { return {TLV_RC_NOT_FOUND, offset, 0, {}}; }

const char *feed_name(Feed f) {
    switch (f) {
    case Feed::memory: return "memory";
    case Feed::one_byte: return "one byte per read";
    case Feed::uneven: return "uneven reads";
    }
    return "?";
}

namespace {

// The context of read_chunks, which must live as long as the reader that calls it. The next byte
// to hand out is at index at.
struct Chunks {
    const Bytes *stream;
    size_t at;
    size_t step;   // bytes per read, or 0 for the 1, 2, ... 17 cycle
    unsigned turn;
};

int32_t read_chunks(void *context, void *into, uint32_t size) {
    auto *c = static_cast<Chunks *>(context);
    EXPECT_GE(size, 1u) << "a read of nothing";
    size_t want = c->step != 0 ? c->step : 1 + c->turn++ % 17;
    // Limited by the reader's room and by what is left; once nothing is left this returns 0, the
    // end of the stream.
    want = std::min({want, static_cast<size_t>(size), c->stream->size() - c->at});
    std::copy_n(c->stream->data() + c->at, want, static_cast<uint8_t *>(into));
    c->at += want;
    return static_cast<int32_t>(want);
}

}  // namespace

std::vector<Event> drain(tlv_frame_reader *reader) {
    std::vector<Event> events;
    // The bound turns a reader that never reports the end into a failure instead of a hang.
    for (int guard = 0; guard < 1000000; ++guard) {
        tlv_frame_item item;
        const int32_t rc = tlv_frame_reader_next(reader, &item);
        EXPECT_EQ(0, item.read_error);
        switch (rc) {
        case TLV_RC_OK:
            // The bytes are copied, so the event outlasts the next call and the closing of the
            // reader.
            events.push_back(record_at(item.offset, Bytes(item.record, item.record + item.size)));
            break;
        case TLV_RC_ERROR: events.push_back(damage_at(item.offset, item.skipped)); break;
        case TLV_RC_TRUNCATED: events.push_back(cut_at(item.offset, item.size)); break;
        case TLV_RC_NOT_FOUND: events.push_back(end_at(item.offset)); return events;
        default: ADD_FAILURE() << "status " << rc; return events;
        }
    }
    ADD_FAILURE() << "the reader never reached the end";
    return events;
}

std::vector<Event> read_all(const Bytes &stream, uint32_t largest, Feed feed) {
    tlv_frame_reader *reader = nullptr;
    // A step of 0 selects the uneven cycle; the memory feed leaves chunks unused.
    Chunks chunks{&stream, 0, feed == Feed::one_byte ? 1u : 0u, 0};
    const int32_t rc = feed == Feed::memory
                           ? tlv_frame_reader_open_memory(&reader, stream.data(), stream.size(), largest)
                           : tlv_frame_reader_open(&reader, read_chunks, &chunks, largest);
    if (rc != TLV_RC_OK) {
        ADD_FAILURE() << "open: " << tlv_status_name(rc);
        return {};
    }
    std::vector<Event> events = drain(reader);
    tlv_frame_reader_close(reader);
    return events;
}

}  // namespace tlvtest
