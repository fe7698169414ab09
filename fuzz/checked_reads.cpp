// SPDX-License-Identifier: MIT
#include "checked_reads.hpp"

#include <cstdlib>
#include <vector>

#include "support/layout_access.hpp"

namespace fuzzchecks {

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Compares length with the room left instead of forming v + length, which could point past the
// allocation. The pointer tests come first, so last - v is not negative when cast. An empty value
// may sit exactly at last.
bool inside(const void *p, uint32_t length, const uint8_t *first, const uint8_t *last) {
    const uint8_t *v = static_cast<const uint8_t *>(p);
    return v >= first && v <= last && length <= static_cast<size_t>(last - v);
}

template <class L>
void read_through(const uint8_t *first, uint32_t end, uint8_t net) {
    const uint8_t *last = first + end;
    require(L::size(first, net) == static_cast<int32_t>(end));
    const uint32_t n = L::count(first, net);
    const void *cursor = nullptr;
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t type, length;
        const void *value;
        require(L::next(first, &type, &length, &value, net, &cursor) == TLV_RC_OK);
        require(inside(value, length, first, last));
        require(static_cast<const uint8_t *>(cursor) <= last);
        // Caps the searches below at nine, these eight types and 0xFFFF, however many elements
        // there are.
        if (types.size() < 8) types.push_back(type);
    }
    // The walk must stop exactly where the check did. With no elements next is not called and the
    // cursor is still null.
    require(n == 0 || cursor == last);
    if (!L::has_find) return;
    types.push_back(0xFFFF);
    for (uint32_t type : types) {
        uint32_t length;
        const void *value;
        require(L::find(first, type, &length, &value, net) == TLV_RC_OK);
        // A search that finds nothing also returns TLV_RC_OK, with a null value; length is looked
        // at only when a value was found.
        require(value == nullptr || inside(value, length, first, last));
    }
}

template <class L>
int32_t check_then_read(const uint8_t *bytes, size_t size, uint8_t net, uint32_t *end_out) {
    L::enter();
    // The input on the heap at its exact size, so that the check itself is
    // watched too.
    const std::vector<uint8_t> input(bytes, bytes + size);
    // data() of an empty vector may be null, so empty input passes the caller's pointer.
    const uint8_t *at = size == 0 ? bytes : input.data();
    uint32_t end = 0;
    const int32_t rc = L::check(at, static_cast<uint32_t>(size), net, &end);
    require(end <= size);
    if (end_out != nullptr) *end_out = end;
    if (rc == TLV_RC_OK) {
        // If 12 bytes come in and end is 8, the copy holds 8, and a read into the other 4 leaves
        // the allocation.
        const std::vector<uint8_t> accepted(bytes, bytes + end);
        read_through<L>(accepted.data(), end, net);
    }
    // Runs for accepted and refused input alike, so the legacy mode is off for the next call.
    tlv32_aligned_set_legacy_mode(0);
    return rc;
}

}  // namespace

int32_t check_then_read(Layout layout, const uint8_t *bytes, size_t size, uint8_t net,
                        uint32_t *end) {
    switch (layout) {
    case Layout::packed16: return check_then_read<tlvtest::Packed16>(bytes, size, net, end);
    case Layout::packed32: return check_then_read<tlvtest::Packed32>(bytes, size, net, end);
    case Layout::aligned16: return check_then_read<tlvtest::Aligned16>(bytes, size, net, end);
    case Layout::aligned32: return check_then_read<tlvtest::Aligned32>(bytes, size, net, end);
    case Layout::aligned32_legacy:
        return check_then_read<tlvtest::Aligned32Legacy>(bytes, size, net, end);
    }
    return TLV_RC_ERROR;
}

}  // namespace fuzzchecks
