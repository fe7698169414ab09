// SPDX-License-Identifier: MIT
// The schema language's names of its scalar types, for messages.
#pragma once

#include "model.hpp"

namespace tlvdump {

const char *scalar_name(tlv::schema::Scalar s);

}  // namespace tlvdump
