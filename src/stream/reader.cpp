// SPDX-License-Identifier: MIT
// The frame reader: one record at a time from a byte source, damaged bytes
// skipped up to the next valid frame and reported once per run.
//
// Every decision is taken on the bytes alone (and on the end of the
// stream), never on how the source split them into reads: where the bytes
// there are too few to decide, the reader reads more first.  So a source
// that gives one byte per read yields the same records and reports as one
// that gives the whole stream at once.
#include <tlv/frame.h>

#include <cstring>
#include <type_traits>

#include "frame_format.hpp"
#include "reader.hpp"

static_assert(std::is_trivially_copyable<tlv_frame_reader>::value &&
                  std::is_trivially_destructible<tlv_frame_reader>::value,
              "the reader lives in a block from tlvu_malloc");

using tlv::stream::Found;
using tlv::stream::Look;

namespace {

uint64_t stream_offset(const tlv_frame_reader *r, size_t at) { return r->base + at; }

void note_damage(tlv_frame_reader *r) {
    if (r->in_damage) return;
    r->in_damage = true;
    r->damage_at = stream_offset(r, r->begin);
}

[[nodiscard]] int32_t report_damage(tlv_frame_reader *r, tlv_frame_item *item) {
    r->in_damage = false;
    item->offset = r->damage_at;
    item->skipped = stream_offset(r, r->begin) - r->damage_at;
    return TLV_RC_ERROR;
}

// Room for `more` bytes behind the window's bytes: they are moved to the
// front of the buffer when the space behind them is short (or, cheaply,
// when there are none).  A frame always fits the buffer from its front.
void make_room(tlv_frame_reader *r, size_t more) {
    const size_t held = r->end - r->begin;
    const size_t behind = r->capacity - r->end;
    if (r->begin == 0 || (held != 0 && behind >= more && behind >= r->capacity / 4)) return;
    if (held != 0) std::memmove(r->buffer, r->buffer + r->begin, held);
    r->base += r->begin;
    r->begin = 0;
    r->end = held;
}

// One read into the buffer, for at least `more` bytes' room.  A read asks
// for TLV_FRAME_READ_BUFFER bytes, or `more` when that is more: the bytes
// are checked while they are still in the processor's cache, even in a
// large buffer.  Returns 0, or the negative errno value of a failed read.
[[nodiscard]] int32_t fill(tlv_frame_reader *r, size_t more) {
    make_room(r, more);
    size_t room = r->capacity - r->end;
    const size_t piece = more > TLV_FRAME_READ_BUFFER ? more : TLV_FRAME_READ_BUFFER;
    if (room > piece) room = piece;
    if (room > INT32_MAX) room = INT32_MAX;
    const int32_t got = r->read(r->context, r->buffer + r->end, static_cast<uint32_t>(room));
    if (got < 0) return got;
    if (got == 0) r->at_end = true;
    r->end += static_cast<size_t>(got) < room ? static_cast<size_t>(got) : room;
    return 0;
}

// Whether a valid frame begins anywhere after the first byte of the `size`
// bytes at p (asked only at the end of the stream).
bool frame_follows(const uint8_t *p, size_t size, uint32_t largest) {
    for (size_t at = tlv::stream::resync_distance(p, size); at < size;
         at += tlv::stream::resync_distance(p + at, size - at))
        if (tlv::stream::look(p + at, size - at, largest).found == Found::frame) return true;
    return false;
}

// At the end of the stream, with bytes left that do not make a frame:
// either the last frame was cut short (its whole sync word is there, and
// its header, if there, is valid), and nothing valid follows, or the bytes
// are damaged.
bool cut_short(const uint8_t *p, size_t size, uint32_t largest) {
    return size >= tlv::stream::kSyncSize && !frame_follows(p, size, largest);
}

}  // namespace

int32_t tlv::stream::open_reader(tlv_frame_reader **reader, tlv_frame_read_fn read,
                                 void *context, const void *memory, size_t size,
                                 uint32_t largest) {
    if (reader == nullptr) return TLV_RC_BAD_PARAM;
    *reader = nullptr;
    if (largest == 0 || largest > TLV_FRAME_LARGEST_RECORD) return TLV_RC_BAD_PARAM;

    uint64_t capacity = 0;
    if (read != nullptr) {
        capacity = kHeaderSize + uint64_t{largest};
        if (capacity < TLV_FRAME_READ_BUFFER) capacity = TLV_FRAME_READ_BUFFER;
    }
    const uint64_t block = sizeof(tlv_frame_reader) + capacity;
    if (block > UINT32_MAX) return TLV_RC_NO_MEMORY;
    void *storage = tlvu_malloc(static_cast<uint32_t>(block));
    if (storage == nullptr) return TLV_RC_NO_MEMORY;

    // The state is a plain aggregate: the block from tlvu_malloc takes it
    // by assignment (no placement new, which would leave an operator new
    // in the static library's symbols).
    auto *r = static_cast<tlv_frame_reader *>(storage);
    *r = tlv_frame_reader{};
    r->block_size = static_cast<uint32_t>(block);
    r->largest = largest;
    r->read = read;
    r->context = context;
    if (read != nullptr) {
        r->buffer = static_cast<uint8_t *>(storage) + sizeof(tlv_frame_reader);
        r->window = r->buffer;
        r->capacity = static_cast<size_t>(capacity);
    } else {
        r->window = static_cast<const uint8_t *>(memory);
        r->capacity = size;
        r->end = size;
        r->at_end = true;
    }
    *reader = r;
    return TLV_RC_OK;
}

extern "C" {

int32_t tlv_frame_reader_open(tlv_frame_reader **reader, tlv_frame_read_fn read, void *context,
                              uint32_t largest) {
    if (read == nullptr) {
        if (reader != nullptr) *reader = nullptr;
        return TLV_RC_BAD_PARAM;
    }
    return tlv::stream::open_reader(reader, read, context, nullptr, 0, largest);
}

int32_t tlv_frame_reader_next(tlv_frame_reader *r, tlv_frame_item *item) {
    if (r == nullptr || item == nullptr) return TLV_RC_BAD_PARAM;
    *item = tlv_frame_item{};
    for (;;) {
        const uint8_t *p = r->window + r->begin;
        const size_t held = r->end - r->begin;
        const Look l = tlv::stream::look(p, held, r->largest);
        // A run of damaged bytes ends where a frame's extent is known.
        if (r->in_damage && l.header_valid) return report_damage(r, item);

        if (l.found == Found::damaged) {
            note_damage(r);
            r->begin += l.count;
            continue;
        }
        if (l.found == Found::frame) {
            item->record = p + tlv::stream::kHeaderSize;
            item->size = static_cast<uint32_t>(l.count - tlv::stream::kHeaderSize);
            item->offset = stream_offset(r, r->begin);
            r->begin += l.count;
            return TLV_RC_OK;
        }
        if (!r->at_end) {
            const int32_t failed = fill(r, l.count);
            if (failed != 0) {
                item->read_error = -failed;
                item->offset = stream_offset(r, r->end);
                return TLV_RC_ERROR;
            }
            continue;
        }
        // The stream has ended, and the bytes left do not make a frame.
        if (held != 0 && !cut_short(p, held, r->largest)) {
            note_damage(r);
            r->begin += tlv::stream::resync_distance(p, held);
            continue;
        }
        if (r->in_damage) return report_damage(r, item);
        if (held != 0) {
            item->offset = stream_offset(r, r->begin);
            item->size = static_cast<uint32_t>(held);
            r->begin = r->end;
            return TLV_RC_TRUNCATED;
        }
        item->offset = stream_offset(r, r->end);
        return TLV_RC_NOT_FOUND;
    }
}

void tlv_frame_reader_close(tlv_frame_reader *reader) {
    if (reader == nullptr) return;
    tlvu_free(reader, reader->block_size);
}

}  // extern "C"
