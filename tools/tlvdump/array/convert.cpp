// SPDX-License-Identifier: MIT
#include "array/convert.hpp"

#include <tlv/detail/check.hpp>
#include <tlv/tlv.h>

#include "array/walk.hpp"

namespace tlvdump {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kLargestArray = tlv::arrays::largest_array;  // what the size queries can return

std::string at(const Element &e) {
    return "element " + std::to_string(e.index) + " at offset " + std::to_string(e.offset);
}

const char *meaning(int32_t rc) {
    switch (rc) {
    case TLV_RC_NO_MEMORY: return "the library ran out of memory";
    case TLV_RC_ERROR: return "the library could not add the element to the new array";
    case TLV_RC_BAD_PARAM: return "the library was given a bad argument";
    default: return "a status the conversion does not expect";
    }
}

// Sizes of the array in a packed and an aligned layout of each width, for
// the same values.
struct Sizes {
    // Each sum starts at 4 for the count word in front of the elements.
    uint64_t packed16 = 4, packed32 = 4, aligned16 = 4, aligned32 = 4;
    uint64_t of(Layout l) const {
        switch (l) {
        case Layout::packed16: return packed16;
        case Layout::packed32: return packed32;
        case Layout::aligned16: return aligned16;
        case Layout::aligned32: return aligned32;
        }
        return 0;
    }
};

// Checks every element against the target layout; false with the reason.
[[nodiscard]] bool plan(const uint8_t *in, const Format &from, const Conversion &c, Sizes *sizes, std::string *error) {
    using namespace tlv::arrays;
    // walk's result is not used; a callback that refuses an element leaves its reason in `error`,
    // and that text is what decides afterwards. `error` must therefore be empty on entry, which
    // convert sees to.
    const uint64_t longest = max_length(c.to);
    const bool narrow = !is_wide(c.to) && is_wide(from.layout);
    walk(in, from, [&](const Element &e) {
        // Only going from wide to narrow can a type be too large. Type 70000 is refused by
        // default; with truncate_types it passes, and its low 16 bits are 70000 - 65536 = 4464.
        if (narrow && e.type > 0xFFFF && !c.truncate_types) {
            *error = at(e) + ": type " + std::to_string(e.type) + " does not fit the 16-bit type field of layout " +
                     layout_name(c.to) + " (at most 65535); nothing written (--truncate-types keeps the low 16 bits)";
            return false;
        }
        if (e.length > longest) {
            *error = at(e) + ": length " + std::to_string(e.length) + " does not fit layout " +
                     layout_name(c.to) + " (values of at most " + std::to_string(longest) +
                     " bytes); nothing written";
            return false;
        }
        // All four sizes are summed in one walk because the steps between need exact sizes too:
        // aligned 16 to aligned 32 uses packed16, packed32 and aligned32.
        sizes->packed16 += Rules<Packed16>::exact_size(e.length);
        sizes->packed32 += Rules<Packed32>::exact_size(e.length);
        sizes->aligned16 += Rules<Aligned16>::exact_size(e.length);
        sizes->aligned32 += Rules<Aligned32>::exact_size(e.length);
        return true;
    });
    if (!error->empty()) return false;
    // Checked before any output is allocated. The limit also keeps the target's size within the
    // int32_t that repack passes to the 16-bit functions.
    if (sizes->of(c.to) > kLargestArray) {
        *error = "the array converted to layout " + std::string(layout_name(c.to)) + " would take " +
                 std::to_string(sizes->of(c.to)) + " bytes, more than the largest array (" +
                 std::to_string(kLargestArray) + " bytes); nothing written";
        return false;
    }
    return true;
}

std::string refused_repacking(Layout to, int32_t rc) {
    return std::string("repacking to layout ") + layout_name(to) + " refused the array: " + tlv_status_name(rc) +
           " (" + meaning(rc) + ")";
}

// Aligned -> packed (to_aligned false) or packed -> aligned of the same
// width, into exactly `size` bytes.
[[nodiscard]] bool repack(const uint8_t *in, bool wide, bool net, bool to_aligned, uint64_t size, Bytes *out,
                          std::string *error) {
    // `size` must be the exact sum from plan, as it is both the buffer's size and the capacity the
    // library is told.
    out->assign(static_cast<size_t>(size), 0);
    uint8_t *to = out->data();
    int32_t rc;
    // The 32-bit functions take their capacity as uint32_t, the 16-bit ones as int32_t, hence the
    // two branches.
    if (wide) {
        const uint32_t n = static_cast<uint32_t>(size);
        rc = to_aligned ? tlv32_convert_aligned(to, n, in, net) : tlv32_convert_unaligned(to, n, in, net);
    } else {
        const int32_t n = static_cast<int32_t>(size);
        rc = to_aligned ? tlv_convert_aligned(to, n, in, net) : tlv_convert_unaligned(to, n, in, net);
    }
    if (rc == TLV_RC_OK) return true;
    const Layout layout = wide ? (to_aligned ? Layout::aligned32 : Layout::packed32)
                               : (to_aligned ? Layout::aligned16 : Layout::packed16);
    *error = refused_repacking(layout, rc);
    return false;
}

// Stands in as the struct type that TLVU_HEADER asks for, as the tables below have no fields to
// map.
struct Empty {};

// Packed 16 <-> packed 32 under a table that maps nothing, into exactly
// `size` bytes.  A refusal names the element the library stopped at: the
// output's count says how many it converted before.
[[nodiscard]] bool change_width(const uint8_t *in, const uint8_t *original, const Format &from, bool to_wide, uint64_t size,
                  Bytes *out, std::string *error) {
    // The byte order is a flag in a table's header, so there is one table for each order, and
    // from.net picks between them.
    static TLVU_TABLE(net_table, 0) = {TLVU_HEADER(Empty, 0, nullptr), {TLVU_END}};
    static TLVU_TABLE(host_table, 0) = {TLVU_HEADER(Empty, TLVU_TF_HOST_ORDER, nullptr), {TLVU_END}};
    tlvu_template_table *table = from.net ? TLVU_TABLE_PTR(net_table) : TLVU_TABLE_PTR(host_table);
    out->assign(static_cast<size_t>(size), 0);
    // The library takes the address of the buffer pointer and of the capacity; TLVU_CF_CALLER_MEM
    // tells it that the memory is the caller's, here the storage of `out`.
    void *buffer = out->data();
    uint32_t capacity = static_cast<uint32_t>(size);
    uint32_t used = 0;
    const int32_t rc = to_wide ? tlv_conv_to_thirtytwo(in, table, &buffer, &capacity, TLVU_CF_CALLER_MEM, &used)
                               : tlv_conv_to_sixteen(in, table, &buffer, &capacity, TLVU_CF_CALLER_MEM, &used);
    if (rc == TLV_RC_OK) return true;
    // The count of converted elements is also the index of the one refused: with 2 done, elements
    // 0 and 1 went through, the walk is limited to 3, and the element with index 2 is named.
    const uint32_t done = tlv::arrays::read_count(out->data(), from.net);
    std::string where = "the array";
    // The walk goes over the caller's array and not over `in`, which may be the packed copy, so
    // that the offset in the message is the one in the input. If no element matches, the message
    // speaks of "the array".
    walk(original, from, done + 1, [&](const Element &e) {
        if (e.index == done)
            where = at(e) + " (type " + std::to_string(e.type) + ", length " + std::to_string(e.length) + ")";
        return true;
    });
    *error = "width conversion refused " + where + ": " + tlv_status_name(rc) + " (" + meaning(rc) + ")";
    return false;
}

}  // namespace

// `in` must be a whole array already checked against `from`: plan and the steps get no size for
// it, and `size` serves only the plain copy at the end. The byte order stays that of `from`
// throughout. On false `out` may already have been overwritten.
bool convert(const uint8_t *in, size_t size, const Format &from, const Conversion &c, Bytes *out,
             std::string *error) {
    error->clear();
    Sizes sizes;
    if (!plan(in, from, c, &sizes, error)) return false;
    const bool wide_in = is_wide(from.layout), wide_out = is_wide(c.to);

    // Packed in the input's width, then packed in the target's width, then
    // the target's padding: each step only when the layouts differ in it.
    Bytes packed, resized;
    // `step` points at the latest form of the array, so the vector it points into has to live
    // until the next step has read it.
    const uint8_t *step = in;
    // Aligned 16 to aligned 32 takes all three steps: packed 16, packed 32, aligned 32. Even
    // between equal aligned layouts the array goes through the packed form, so the input's padding
    // bytes are not carried over.
    if (is_aligned(from.layout)) {
        if (!repack(step, wide_in, from.net, false, wide_in ? sizes.packed32 : sizes.packed16, &packed, error))
            return false;
        step = packed.data();
    }
    if (wide_in != wide_out) {
        if (!change_width(step, in, from, wide_out, wide_out ? sizes.packed32 : sizes.packed16, &resized, error))
            return false;
        // Swapping with a temporary frees the packed copy's memory at once, where clear() would
        // keep it. Nothing reads through `step` until it is set anew on the next line.
        Bytes().swap(packed);
        step = resized.data();
    }
    if (is_aligned(c.to)) return repack(step, wide_out, from.net, true, sizes.of(c.to), out, error);
    // An array has at least its 4-byte count, so a non-empty vector shows that its step ran.
    // `resized` is asked first because it is the later form. When neither ran, both layouts are
    // packed and of one width, and the input is copied unchanged.
    if (!resized.empty()) *out = std::move(resized);
    else if (!packed.empty()) *out = std::move(packed);
    else out->assign(in, in + size);
    return true;
}

}  // namespace tlvdump
