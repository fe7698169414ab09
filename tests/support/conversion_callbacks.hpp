// SPDX-License-Identifier: MIT
// Installs the four process-wide width-conversion callbacks for a test and
// clears them again, so that no test leaves them set for the next.
#pragma once

#include <tlv/conversion.h>

namespace tlvtest {

inline void set_conversion_callbacks(tlvu_conv_length_fn widen_length, tlvu_conv_fn widen,
                                     tlvu_conv_length_fn narrow_length, tlvu_conv_fn narrow) {
    tlvu_conv_16to32_usrdef_length_callback_fn = widen_length;
    tlvu_conv_16to32_usrdef_callback_fn = widen;
    tlvu_conv_32to16_usrdef_length_callback_fn = narrow_length;
    tlvu_conv_32to16_usrdef_callback_fn = narrow;
}

inline void clear_conversion_callbacks() {
    set_conversion_callbacks(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tlvtest
