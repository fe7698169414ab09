// SPDX-License-Identifier: MIT
// --frames: records in frames (tlv/frame.h) back to back, read with the
// library's frame reader.  A frame gives its record's length and a check,
// so damaged bytes are skipped up to the next valid frame and reading goes
// on: one damaged frame loses its own record and no other.
#pragma once

#include <tlv/frame.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "array/format.hpp"
#include "input/record_source.hpp"
#include "input/stream_reader.hpp"

namespace tlvdump {

// Records are numbered in the order they are read, each one whose frame is
// sound (the ones strict decoding then refuses included); damaged bytes
// take no number.  A record's offset is that of its frame.  A record whose
// frame is sound but which is not an array of the format is damaged, and
// reading goes on after it.
class FramedRecords final : public RecordSource {
public:
    // Frames of records of at most `largest` bytes (1 to
    // TLV_FRAME_LARGEST_RECORD): larger ones are damaged.  The reader's
    // buffer holds one such frame, or 64 KiB when that is more.
    FramedRecords(StreamReader &stream, const Format &f, uint32_t largest)
        : stream_(stream), format_(f), largest_(largest) {}
    FramedRecords(const FramedRecords &) = delete;
    FramedRecords &operator=(const FramedRecords &) = delete;
    ~FramedRecords() override { tlv_frame_reader_close(reader_); }

    // Opens the frame reader: false with "out of memory" when its buffer
    // cannot be had.
    [[nodiscard]] bool open(std::string *error);
    [[nodiscard]] Next next(Record *record, Damage *damage) override;

private:
    // The frame reader's source: the bytes of the stream, as many as there
    // are up to `size`.
    static int32_t read(void *context, void *into, uint32_t size);

    StreamReader &stream_;
    Format format_;
    uint32_t largest_;
    tlv_frame_reader *reader_ = nullptr;
    uint64_t index_ = 0;
    std::string read_error_;  // the stream's own message of a failed read
};

}  // namespace tlvdump
