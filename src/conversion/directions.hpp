// SPDX-License-Identifier: MIT
// The two directions of the width conversion, as small traits: the input
// and output layouts, the callbacks, the name that the required size's
// messages print, and the longest value the output can carry.  Everything else is shared (converter.hpp).
#pragma once

#include <tlv/conversion.h>

#include <tlv/detail/layouts.hpp>

namespace tlv::conversion {

struct SixteenToThirtyTwo {
    using In = arrays::Packed16;
    using Out = arrays::Packed32;
    static constexpr const char *size_name = "tlv_req_size_thirtytwo";
    static tlvu_conv_length_fn length_callback() {
        return tlvu_conv_16to32_usrdef_length_callback_fn;
    }
    static tlvu_conv_fn value_callback() { return tlvu_conv_16to32_usrdef_callback_fn; }
};

struct ThirtyTwoToSixteen {
    using In = arrays::Packed32;
    using Out = arrays::Packed16;
    static constexpr const char *size_name = "tlv_req_size_sixteen";
    static tlvu_conv_length_fn length_callback() {
        return tlvu_conv_32to16_usrdef_length_callback_fn;
    }
    static tlvu_conv_fn value_callback() { return tlvu_conv_32to16_usrdef_callback_fn; }
};

}  // namespace tlv::conversion
