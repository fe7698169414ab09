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

// How far ahead of the element it reads the check asks for the array's
// bytes, and the step it asks in.
constexpr uint64_t prefetch_ahead = 4096;
constexpr uint64_t cache_line = 64;

/// The verdict of a check.
struct Checked {
    int32_t status;  ///< TLV_RC_OK, TLV_RC_TRUNCATED, TLV_RC_ERROR or TLV_RC_BAD_PARAM
    uint32_t end;    ///< the array's size on success, else where the fault is
};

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

    uint64_t at = 4;  // never beyond size
    // Each step's address depends on the length read by the one before, so
    // the walk waits for memory at every element of a large array unless
    // the bytes ahead are fetched in the meantime: every cache line up to
    // prefetch_ahead bytes ahead, inside the array (a prefetch never faults
    // and reads nothing into the result).
    uint64_t fetched = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t ahead = at + prefetch_ahead < size ? at + prefetch_ahead : size;
        for (; fetched < ahead; fetched += cache_line) __builtin_prefetch(a + fetched);
        const uint32_t element = static_cast<uint32_t>(at);
        if (size - at < L::header) return {TLV_RC_TRUNCATED, element};
        const uint32_t length = Rules<L>::length_at(a + at, net);
        // A length the layout cannot represent is wrong whatever the buffer,
        // so it is reported as such even when it also runs past the end.
        if (length > L::max_length) return {TLV_RC_ERROR, element};
        const uint64_t next = at + Rules<L>::exact_size(length);
        if (next > largest_array) return {TLV_RC_ERROR, element};
        if (next > size) return {TLV_RC_TRUNCATED, element};
        at = next;
    }
    return {TLV_RC_OK, static_cast<uint32_t>(at)};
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
