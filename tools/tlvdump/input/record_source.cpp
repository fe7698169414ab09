// SPDX-License-Identifier: MIT
#include "input/record_source.hpp"

#include <tlv/detail/check.hpp>
#include <tlv/tlv.h>

#include "array/validate.hpp"

namespace tlvdump {

namespace {

// Cuts a stream of bare arrays into records, one for each call of next(). The call first drops the
// record handed out before, then measure() walks the count and the element headers to find the new
// record's end, pulling bytes in through the StreamReader, and validate() checks the result.
// Record::bytes points into the reader's buffer, which is why a record is consumed only at the
// following call. A record that cannot be measured or fails the check sets stopped_, and later
// calls return end.
std::string unread(const StreamReader &stream) {
    return std::to_string(stream.available()) + " bytes";
}

}  // namespace

bool BareRecords::measure(size_t *size, std::string *why, bool *read_error) {
    *read_error = false;
    std::string error;
    // False both for a stream that is too short and for a failed read. The reader leaves the error
    // text empty in the first case, which tells the two apart.
    auto need = [&](size_t n) {
        if (stream_.need(n, &error)) return true;
        *read_error = !error.empty();
        if (*read_error) *why = error;
        return false;
    };
    if (!need(4)) {
        if (!*read_error) *why = "the stream ends inside the record's count (" + unread(stream_) + ")";
        return false;
    }
    const uint32_t count = tlv::arrays::read_count(stream_.data(), format_.net);
    if (count > INT32_MAX) {
        *why = "count " + std::to_string(count) + " is 2^31 or more: more elements than any array can hold";
        return false;
    }
    return with_rules(format_, [&](auto rules) {
        using R = decltype(rules);
        using L = typename TraitsOf<R>::type;
        size_t at = 4;
        // The element's place, spelt out only for a message.
        auto element = [&](uint32_t i) {
            return "element " + std::to_string(i) + " at offset " + std::to_string(at);
        };
        const char *too_long = ": the record would be longer than the largest record (";
        for (uint32_t i = 0; i < count; ++i) {
            // Checked before need(), so that no more bytes are buffered for a record already known
            // to be too long.
            if (at + L::header > largest_) {
                *why = element(i) + too_long + std::to_string(largest_) + " bytes)";
                return false;
            }
            if (!need(at + L::header)) {
                if (!*read_error)
                    *why = element(i) + ": the stream ends inside its header (" + unread(stream_) + " of the record)";
                return false;
            }
            // data() is asked for again at each element, since need() may move the bytes or
            // reallocate the buffer.
            const uint32_t length = R::length_at(stream_.data() + at, format_.net);
            if (length > L::max_length) {
                *why = element(i) + ": length " + std::to_string(length) + " is longer than the layout allows (" +
                       std::to_string(L::max_length) + ")";
                return false;
            }
            // Kept in 64 bits until it has passed the check against largest_, and only then
            // narrowed to size_t.
            const uint64_t end = at + R::exact_size(length);
            if (end > largest_) {
                *why = element(i) + too_long + std::to_string(largest_) + " bytes)";
                return false;
            }
            if (!need(static_cast<size_t>(end))) {
                if (!*read_error)
                    *why = element(i) + ": the stream ends inside its value (" + unread(stream_) + " of the record)";
                return false;
            }
            at = static_cast<size_t>(end);
        }
        *size = at;
        return true;
    });
}

Next BareRecords::next(Record *record, Damage *damage) {
    stream_.consume(pending_);
    pending_ = 0;
    if (stopped_) return Next::end;
    std::string error;
    // Asking for a single byte separates a stream that ends between records, a normal end, from
    // one that ends inside a record, which measure() reports as damage.
    if (!stream_.need(1, &error)) {
        if (!error.empty()) {
            damage->why = error;
            return Next::failed;
        }
        return Next::end;
    }
    size_t size = 0;
    bool read_error = false;
    std::string why;
    const uint64_t offset = stream_.offset();
    if (!measure(&size, &why, &read_error)) {
        stopped_ = true;
        damage->index = index_;
        damage->offset = offset;
        damage->can_go_on = false;
        damage->why = why;
        return read_error ? Next::failed : Next::damaged;
    }
    // The walk found the record's end; the library's check has the last word.
    const Validation v = validate(stream_.data(), size, format_);
    if (!v.ok) {
        stopped_ = true;
        *damage = Damage{index_, offset, v.error, false};
        return Next::damaged;
    }
    *record = Record{index_++, offset, stream_.data(), size};
    pending_ = size;
    return Next::record;
}

}  // namespace tlvdump
