// SPDX-License-Identifier: MIT
// tlvdump's message when the library's width conversion refuses an element
// the tool's own checks let through: it names the status, what it means and
// the element the library stopped at.  This executable's
// tlv_conv_to_sixteen stands in for the library's: it converts the first
// element and refuses the second.
#include <gtest/gtest.h>
#include <tlv/tlv.h>

#include <cstring>
#include <string>
#include <vector>

#include "array/convert.hpp"

extern "C" int32_t tlv_conv_to_sixteen(const void *, tlvu_template_table *, void **out, uint32_t *out_size,
                                       uint32_t, uint32_t *) {
    uint8_t *o = static_cast<uint8_t *>(*out);
    const uint8_t first[] = {0, 0, 0, 1, 0, 1, 0, 1, 0x7F};
    if (*out_size >= sizeof first) std::memcpy(o, first, sizeof first);
    return TLV_RC_ERROR;
}

namespace test_convert_refusal {
namespace {

TEST(TlvdumpConversion, NamesTheElementTheLibraryRefused) {
    // Type 1 = 7f, type 2 = 12 34, 32-bit layout, network order.
    const std::vector<uint8_t> wide = {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0x7F,
                                       0, 0, 0, 2, 0, 0, 0, 2, 0x12, 0x34};
    tlvdump::Format from;
    from.layout = tlvdump::Layout::packed32;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(tlvdump::convert(wide.data(), wide.size(), from, tlvdump::Conversion{}, &out, &error));
    EXPECT_EQ("width conversion refused element 1 at offset 13 (type 2, length 2): TLV_RC_ERROR "
              "(the library could not add the element to the new array)",
              error);
}

}  // namespace
}  // namespace test_convert_refusal
