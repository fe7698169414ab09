// SPDX-License-Identifier: MIT
// What an accepted array promises, tried on fuzz input: the bytes are given
// to the array check of a layout, and when the check accepts them a copy of
// exactly the accepted bytes is read with every read-only primitive of that
// layout.  Under the sanitizers a read past the copy stops the fuzzer; a
// value handed out beyond it, or a size other than the check's, aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzchecks {

enum class Layout : uint8_t { packed16, packed32, aligned16, aligned32, aligned32_legacy };

// The check's status for `size` bytes at `bytes` read as `layout`; on
// TLV_RC_OK the accepted bytes have been read through.  *end, when not
// NULL, receives the check's end.
int32_t check_then_read(Layout layout, const uint8_t *bytes, size_t size, uint8_t net,
                        uint32_t *end = nullptr);

}  // namespace fuzzchecks
