// SPDX-License-Identifier: MIT
// The elements as numbers and bytes: type, length and the value in hex, with
// the printable bytes beside it in text.
#pragma once

#include "raw_listing/view.hpp"

namespace tlvdump {

// Value bytes a text line shows; longer values end in " ...".
constexpr size_t kShownValueBytes = 16;

// The view every listing uses unless it is given another.
const ElementView &raw_view();

}  // namespace tlvdump
