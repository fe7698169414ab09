// SPDX-License-Identifier: MIT
// Records back to back on a stream, handed out one at a time.  How a
// record's end is found is the source's: bare records (--records) are
// walked element by element, here; records in frames (--frames) are read
// by the library's frame reader (input/framed_records.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "array/format.hpp"
#include "input/stream_reader.hpp"

namespace tlvdump {

struct Record {
    uint64_t index = 0;    // 0 for the first record of the stream
    uint64_t offset = 0;   // of its first byte in the stream
    const uint8_t *bytes = nullptr;  // valid until the next call of next()
    size_t size = 0;
};

enum class Next {
    record,   // a record, sound as the library's check of the format says
    damaged,  // a record that cannot be read: `why`, and whether reading can go on
    end,      // the stream ended after the last record
    failed,   // reading failed: `why`
};

struct Damage {
    uint64_t index = 0, offset = 0;
    std::string why;      // one line, without the program name
    bool can_go_on = false;  // the next record's start is known
    // The damage is one record's, of that index.  Damaged bytes between
    // frames are not: how many records they held is not known.
    bool numbered = true;
    // The bytes the damage takes, where they are known (frames): the bytes
    // skipped, those of a cut frame, or the frame of a refused record.
    uint64_t size = 0;
};

class RecordSource {
public:
    virtual ~RecordSource() = default;
    [[nodiscard]] virtual Next next(Record *record, Damage *damage) = 0;
};

// Bare arrays of the format back to back, each no longer than `largest`
// bytes.  A bare array says how many elements it has, not how many bytes:
// its end is found by walking its headers.  Past a damaged record (a count
// of 2^31 or more, a length beyond the layout's largest, a record longer
// than `largest`, or the stream ending inside it) nothing tells where the
// next record starts: a count or length read wrong puts every later
// boundary in the wrong place, and any offset could be taken for one.  So
// the source reports the damage and the bytes left unread, and stops; it
// does not guess.
class BareRecords final : public RecordSource {
public:
    BareRecords(StreamReader &stream, const Format &f, size_t largest) : stream_(stream), format_(f), largest_(largest) {}
    [[nodiscard]] Next next(Record *record, Damage *damage) override;

private:
    // The size of the record at the front of the stream; false with why
    // it cannot be read (`read_error` when the stream failed).
    [[nodiscard]] bool measure(size_t *size, std::string *why, bool *read_error);

    StreamReader &stream_;
    Format format_;
    size_t largest_;
    uint64_t index_ = 0;
    size_t pending_ = 0;  // bytes of the record handed out last, consumed at the next call
    bool stopped_ = false;
};

}  // namespace tlvdump
