// SPDX-License-Identifier: MIT
// Building framed streams and reading them back as a list of what the
// reader handed out, through each kind of source.
#pragma once

#include <tlv/frame.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tlvtest {

using Bytes = std::vector<uint8_t>;

/// The frame of `record`, by tlv_frame_write.
Bytes frame_of(const Bytes &record);

/// The frames of `records`, back to back.
Bytes frames_of(const std::vector<Bytes> &records);

/// A record of `length` bytes whose contents follow from `seed`; it holds
/// no byte F8, so no sync word can begin inside it.
Bytes record_of(size_t length, unsigned seed);

/// One thing the reader handed out: the status and the fields that go with
/// it (the record's bytes for TLV_RC_OK).
struct Event {
    int32_t status;
    uint64_t offset;
    uint64_t amount;  // record or cut frame: size; damage: bytes skipped
    Bytes record;

    bool operator==(const Event &o) const {
        return status == o.status && offset == o.offset && amount == o.amount && record == o.record;
    }
};
std::ostream &operator<<(std::ostream &out, const Event &e);

Event record_at(uint64_t offset, const Bytes &record);
Event damage_at(uint64_t offset, uint64_t skipped);
Event cut_at(uint64_t offset, uint64_t size);
Event end_at(uint64_t offset);

/// How the stream reaches the reader.
enum class Feed {
    memory,          // tlv_frame_reader_open_memory over the whole stream
    one_byte,        // a read function that gives one byte per read
    uneven,          // a read function that gives 1, 2, 3 ... 17, 1, 2 ... bytes per read
};
const char *feed_name(Feed f);

/// Everything the reader hands out for `stream`, up to and including the
/// end (TLV_RC_NOT_FOUND).  A read failure or a bad status fails the test.
std::vector<Event> read_all(const Bytes &stream, uint32_t largest, Feed feed);

/// The same from an open reader.
std::vector<Event> drain(tlv_frame_reader *reader);

}  // namespace tlvtest
