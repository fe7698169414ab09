// SPDX-License-Identifier: MIT
// The array checks on arbitrary bytes.  The first byte picks the layout
// (bits 0-2: packed16, packed32, aligned16, aligned32, aligned32 in the
// legacy mode) and the byte order (bit 3); the rest is the array.  Whatever
// the check accepts is read through with the layout's primitives, and a
// packed array it accepts is also repacked into its aligned sibling, which
// must pass that layout's check in turn.
#include <tlv/tlv.h>

#include <cstdlib>
#include <vector>

#include "checked_reads.hpp"

namespace {

using fuzzchecks::Layout;

void require(bool condition) {
    if (!condition) std::abort();
}

// A packed array that passed its check, repacked into the aligned layout of
// its width: the result is accepted by the aligned check unless a length
// was one the aligned layout cannot hold.
void repack(Layout layout, const uint8_t *array, uint32_t end, uint8_t net) {
    const std::vector<uint8_t> src(array, array + end);
    std::vector<uint8_t> dst(static_cast<size_t>(end) * 3 + 4, 0);  // padding at most 3 per element
    const bool wide = layout == Layout::packed32;
    const uint32_t capacity = static_cast<uint32_t>(dst.size());
    const int32_t rc = wide ? tlv32_convert_aligned(dst.data(), capacity, src.data(), net)
                            : tlv_convert_aligned(dst.data(), static_cast<int32_t>(capacity),
                                                  src.data(), net);
    if (rc != TLV_RC_OK) {
        require(!wide);  // only the 16-bit aligned layout holds less
        return;
    }
    const int32_t size = wide ? tlv32_aligned_array_size_get(dst.data(), net)
                              : tlv_aligned_array_size_get(dst.data(), net);
    uint32_t aligned_end = 0;
    require(fuzzchecks::check_then_read(wide ? Layout::aligned32 : Layout::aligned16, dst.data(),
                                        static_cast<size_t>(size), net,
                                        &aligned_end) == TLV_RC_OK);
    require(aligned_end == static_cast<uint32_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const uint8_t net = (mode & 8) != 0 ? 1 : 0;
    const uint8_t *array = data + 1;
    const size_t length = size - 1;
    const Layout layout = static_cast<Layout>((mode & 7) % 5);

    uint32_t end = 0;
    const int32_t rc = fuzzchecks::check_then_read(layout, array, length, net, &end);
    require(rc == TLV_RC_OK || rc == TLV_RC_TRUNCATED || rc == TLV_RC_ERROR);
    if (rc == TLV_RC_OK && (layout == Layout::packed16 || layout == Layout::packed32))
        repack(layout, array, end, net);
    return 0;
}
