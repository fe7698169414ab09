// SPDX-License-Identifier: MIT
#include "input/framed_records.hpp"

#include <cerrno>
#include <cstring>

#include "array/validate.hpp"

namespace tlvdump {

// Must succeed before next() is called, which uses reader_. The reader gets `this` as its context,
// so the object has to stay in place while the reader is open.
bool FramedRecords::open(std::string *error) {
    const int32_t rc = tlv_frame_reader_open(&reader_, &FramedRecords::read, this, largest_);
    if (rc == TLV_RC_OK) return true;
    *error = rc == TLV_RC_NO_MEMORY ? "out of memory"
                                    : "cannot read frames of records of " + std::to_string(largest_) + " bytes";
    return false;
}

int32_t FramedRecords::read(void *context, void *into, uint32_t size) {
    auto *self = static_cast<FramedRecords *>(context);
    StreamReader &stream = self->stream_;
    // An empty read_error_ means the stream simply ended, reported as 0; otherwise the message is
    // kept for next() and the reader gets -EIO.
    if (!stream.need(1, &self->read_error_)) return self->read_error_.empty() ? 0 : -EIO;
    // May hand over fewer bytes than asked for, so that data already available is not held back
    // until `size` bytes have arrived.
    const size_t n = stream.available() < size ? stream.available() : size;
    std::memcpy(into, stream.data(), n);
    stream.consume(n);
    return static_cast<int32_t>(n);
}

Next FramedRecords::next(Record *record, Damage *damage) {
    tlv_frame_item item;
    switch (tlv_frame_reader_next(reader_, &item)) {
    case TLV_RC_OK: break;
    case TLV_RC_NOT_FOUND: return Next::end;
    case TLV_RC_TRUNCATED:
        *damage = Damage{index_, item.offset,
                         "the stream ends inside a frame (" + std::to_string(item.size) + " bytes of it)", true, false,
                         item.size};
        return Next::damaged;
    default:
        // A nonzero read_error separates a failed read from damaged bytes. Only `why` is filled
        // in, preferably with the stream's own message, and the result is `failed` instead of
        // `damaged`.
        if (item.read_error != 0) {
            damage->why = read_error_.empty() ? std::string("cannot read ") + stream_.name() + ": " +
                                                    std::strerror(item.read_error)
                                              : read_error_;
            return Next::failed;
        }
        *damage = Damage{index_, item.offset, std::to_string(item.skipped) + " damaged bytes skipped", true, false,
                         item.skipped};
        return Next::damaged;
    }
    // The frame vouches for the bytes; the library's check of the format
    // tells whether they are an array.
    const uint64_t index = index_++;
    // The number was taken before this check, so a refused record uses it up: if record 1 is
    // refused, the next sound frame is record 2.
    const Validation v = validate(item.record, item.size, format_);
    if (!v.ok) {
        *damage = Damage{index, item.offset, v.error, true, true, TLV_FRAME_HEADER_SIZE + uint64_t{item.size}};
        return Next::damaged;
    }
    *record = Record{index, item.offset, item.record, item.size};
    return Next::record;
}

}  // namespace tlvdump
