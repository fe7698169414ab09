// SPDX-License-Identifier: MIT
// Checking that a run of bytes holds one complete array of a layout.
//
// The check reads the count and every element header the way the layout's
// readers do (Rules<L>), and accepts the array only if each element's header,
// value and padding lie inside the bytes given, each length is one the layout
// can represent, and the array's size is one the size queries can return.
// Once it accepts, the count, size, walk and search of that layout, given the
// same bytes, stay inside them.
//
// It reads nothing past `size`, allocates nothing, calls no hook and takes
// one step per element (each step consumes at least a header's bytes).
//
// Part of the installed interface only as an implementation detail of
// <tlv/tlv.hpp>; the library exports it as tlv_array_check and its siblings.
#pragma once

#include <tlv/status.h>

#include <tlv/detail/layouts.hpp>

namespace tlv::arrays {

/// Largest array the size queries can report: they answer in a signed
/// 32-bit number.
constexpr uint64_t largest_array = INT32_MAX;

/// Largest count the check accepts: the size query and most walks compare
/// their index with the count as a signed 32-bit number, so a larger count
/// would be read differently by different readers.
constexpr uint32_t largest_count = INT32_MAX;

// Each step's address depends on the length read by the one before, so the
// walk waits for memory at every element unless the bytes ahead are already
// in the cache.  Values of up to short_step bytes make steps that touch
// every cache line in turn, which the processor's own prefetch follows.
// Longer values skip lines, and after them the check asks for the bytes up
// to prefetch_ahead past the element it reads, a line at a time.  After
// short values it asks for nothing: a prefetch loop run on every step would
// vary its trip count from step to step, and each mispredicted exit stalls
// the walk longer than the fetch saves.
constexpr uint64_t prefetch_ahead = 4096;
constexpr uint64_t cache_line = 64;
constexpr uint64_t short_step = 2 * cache_line;

/// Asks for the array's bytes from `fetched` (or from prefetch_ahead past
/// the element at `at`, whichever is further) to prefetch_ahead past `next`,
/// never past `size` (a prefetch never faults and reads nothing into the
/// result); returns how far the bytes are now asked for.
inline uint64_t fetch_ahead(const uint8_t *a, uint64_t size, uint64_t at, uint64_t next,
                            uint64_t fetched) {
    const uint64_t to = next + prefetch_ahead < size ? next + prefetch_ahead : size;
    uint64_t from = at + prefetch_ahead > fetched ? at + prefetch_ahead : fetched;
    for (; from < to; from += cache_line) __builtin_prefetch(a + from);
    return from;
}

/// The verdict of a check.
struct Checked {
    int32_t status;  ///< TLV_RC_OK, TLV_RC_TRUNCATED, TLV_RC_ERROR or TLV_RC_BAD_PARAM
    uint32_t end;    ///< the array's size on success, else where the fault is
};

/// Checks the `count` elements that follow the count word of the `size`
/// bytes at `a`.  The byte order is fixed at compile time: the step from one
/// element to the next waits on the length it reads, and a choice of order
/// inside the step would lengthen that wait.
template <class L, bool Net>
Checked check_elements(const uint8_t *a, uint32_t size, uint32_t count) {
    // An element may end at `size` and at no more than largest_array, and
    // when it ends past both the second is the fault it is reported for.
    const uint64_t limit = size < largest_array ? size : largest_array;
    uint64_t at = 4;  // never beyond size
    uint64_t fetched = 0;
    for (uint32_t left = count; left != 0; --left) {
        const uint32_t element = static_cast<uint32_t>(at);
        if (size - at < L::header) return {TLV_RC_TRUNCATED, element};
        const uint64_t length = Rules<L>::length_alone_at(a + at, Net);
        // A length the layout cannot represent is wrong whatever the buffer,
        // so it is reported as such even when it also runs past the end.
        if (length > L::max_length) return {TLV_RC_ERROR, element};
        const uint64_t next = at + Rules<L>::exact_size(length);
        if (next > limit) return {next > largest_array ? TLV_RC_ERROR : TLV_RC_TRUNCATED, element};
        if (length > short_step) fetched = fetch_ahead(a, size, at, next, fetched);
        at = next;
    }
    return {TLV_RC_OK, static_cast<uint32_t>(at)};
}

/// Checks the `size` bytes at `array` as one array of layout L.  The
/// library's tlv_array_check and its siblings (<tlv/array16.h>,
/// <tlv/array32.h>, <tlv/aligned.h>) are this function for each layout;
/// their comments give the verdicts.
template <class L>
Checked check(const void *array, uint32_t size, bool net) {
    if (array == nullptr) return {TLV_RC_BAD_PARAM, 0};
    if (size < 4) return {TLV_RC_TRUNCATED, 0};
    const uint8_t *a = bytes(array);
    const uint32_t count = read_count(a, net);
    if (count > largest_count) return {TLV_RC_ERROR, 0};
    return net ? check_elements<L, true>(a, size, count) : check_elements<L, false>(a, size, count);
}

/// The C form of check(): returns the status and stores the end through
/// `end` when it is not NULL.
template <class L>
int32_t check_into(const void *array, uint32_t size, bool net, uint32_t *end) {
    const Checked c = check<L>(array, size, net);
    if (end != nullptr) *end = c.end;
    return c.status;
}

}  // namespace tlv::arrays
