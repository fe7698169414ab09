// SPDX-License-Identifier: MIT
// The frame reader's state, shared by the reader and the sources that open
// one.
//
// The reader looks at a window of stream bytes: [begin, end) of `window`
// are the bytes not handed out yet, and window[0] is the stream byte at
// offset `base`.  A buffered reader reads into its own buffer (the window)
// and moves the bytes not handed out to its front when the rest of a frame
// would not fit behind them; a memory reader's window is the caller's
// block, all of it there from the start.
#pragma once

#include <tlv/frame.h>

#include <cstddef>
#include <cstdint>

struct tlv_frame_reader {
    const uint8_t *window;
    uint8_t *buffer;  // the window when the reader reads into it; NULL for memory
    size_t capacity;  // bytes the window can hold
    size_t begin;
    size_t end;
    uint64_t base;
    uint32_t largest;
    uint32_t block_size;  // the length tlvu_malloc gave the reader (and buffer)
    tlv_frame_read_fn read;
    void *context;
    bool at_end;          // the source said the stream has ended
    bool in_damage;       // bytes from damage_at on were skipped, not yet reported
    uint64_t damage_at;
};

namespace tlv::stream {

/// Allocates a reader that reads from `read` with `context` (buffered), or,
/// when `read` is NULL, one whose window is the `size` bytes at `memory`.
/// Checks `largest`; the callers check their own source.
[[nodiscard]] int32_t open_reader(tlv_frame_reader **reader, tlv_frame_read_fn read,
                                  void *context, const void *memory, size_t size,
                                  uint32_t largest);

}  // namespace tlv::stream
