/*
 * Converts an array in up to three steps: aligned input is repacked without padding, the width is
 * changed if the target's differs, and padding is added back if the target is aligned. The width
 * step works on packed arrays, so aligned16 to aligned32 passes through packed16 and packed32.
 * Each step fills a new vector in the same byte order, and the first refusal ends the chain with
 * its reason in *error.
 */
#include "convert.hpp"

#include <tlv/tlv.h>

namespace tlvdump {

namespace {

using Bytes = std::vector<uint8_t>;

std::string refused(const char *what, int32_t rc) {
    return std::string(what) + " refused the array (status " + std::to_string(rc) + ")";
}

// Aligned -> packed of the same width.  Unpadding never grows an array.
bool unalign(const Bytes &in, bool wide, bool net, Bytes *out, std::string *error) {
    out->assign(in.size(), 0);
    const int32_t rc =
        wide ? tlv32_convert_unaligned(out->data(), static_cast<uint32_t>(out->size()), in.data(), net)
             : tlv_convert_unaligned(out->data(), static_cast<int32_t>(out->size()), in.data(), net);
    if (rc != TLV_RC_OK) {
        *error = refused("repacking", rc);
        return false;
    }
    // The array's size is read from the converted output itself, so this has to follow a
    // successful conversion; it cuts off the unused zero bytes.
    out->resize(static_cast<size_t>(wide ? tlv32_array_size_get(out->data(), net)
                                         : tlv_array_size_get(out->data(), net)));
    return true;
}

// Packed -> aligned of the same width.  Padding adds at most 3 bytes per
// element.
bool align(const Bytes &in, bool wide, bool net, Bytes *out, std::string *error) {
    const uint32_t count = wide ? static_cast<uint32_t>(tlv32_array_get_num_tlvs(in.data(), net))
                                : static_cast<uint32_t>(tlv_array_get_num_tlvs(in.data(), net));
    // Worst case for the padding: 20 bytes holding 2 elements get a buffer of 26. The count comes
    // straight from the input, which must already have been validated.
    out->assign(in.size() + size_t{3} * count, 0);
    const int32_t rc =
        wide ? tlv32_convert_aligned(out->data(), static_cast<uint32_t>(out->size()), in.data(), net)
             : tlv_convert_aligned(out->data(), static_cast<int32_t>(out->size()), in.data(), net);
    if (rc != TLV_RC_OK) {
        *error = refused("repacking", rc);
        return false;
    }
    out->resize(static_cast<size_t>(wide ? tlv32_aligned_array_size_get(out->data(), net)
                                         : tlv_aligned_array_size_get(out->data(), net)));
    return true;
}

struct Empty {};

// Packed 16 <-> packed 32 under a table that maps nothing.
bool change_width(const Bytes &in, bool to_wide, bool net, Bytes *out, std::string *error) {
    // Byte order is a flag in the table's header, hence one table for each order; both hold
    // nothing but the end marker.
    static TLVU_TABLE(net_table, 0) = {TLVU_HEADER(Empty, 0, nullptr), {TLVU_END}};
    static TLVU_TABLE(host_table, 0) = {TLVU_HEADER(Empty, TLVU_TF_HOST_ORDER, nullptr), {TLVU_END}};
    tlvu_template_table *table = net ? TLVU_TABLE_PTR(net_table) : TLVU_TABLE_PTR(host_table);
    void *buffer = nullptr;
    uint32_t size = 0;
    const int32_t rc = to_wide ? tlv_conv_to_thirtytwo(in.data(), table, &buffer, &size, 0, nullptr)
                               : tlv_conv_to_sixteen(in.data(), table, &buffer, &size, 0, nullptr);
    // The library allocated the buffer, so its bytes are copied out before it is freed; the free
    // also runs after a failure that left a buffer behind.
    if (rc == TLV_RC_OK) out->assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
    if (buffer != nullptr) tlvu_free(buffer, size);
    if (rc != TLV_RC_OK) {
        *error = refused("width conversion", rc);
        return false;
    }
    return true;
}

}  // namespace

bool convert(const Bytes &in, const Format &from, Layout to, Bytes *out, std::string *error) {
    // The legacy flag counts only together with network order; a host-order format with it set is
    // converted as usual.
    if (from.legacy && from.net) {
        *error = "arrays in the legacy form cannot be converted";
        return false;
    }
    const bool net = from.net;
    // Starts as a copy, so input that is already packed passes through when unalign() is skipped;
    // `wide` below does the same for an unchanged width.
    Bytes packed = in;
    if (is_aligned(from.layout) && !unalign(in, is_wide(from.layout), net, &packed, error))
        return false;
    Bytes wide = packed;
    if (is_wide(from.layout) != is_wide(to) && !change_width(packed, is_wide(to), net, &wide, error))
        return false;
    if (!is_aligned(to)) {
        *out = wide;
        return true;
    }
    return align(wide, is_wide(to), net, out, error);
}

}  // namespace tlvdump
