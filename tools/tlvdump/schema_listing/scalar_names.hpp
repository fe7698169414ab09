// SPDX-License-Identifier: MIT
// The schema language's scalar types: their names, for messages, and which
// are signed integers or floating point.
#pragma once

#include "model.hpp"

namespace tlvdump {

const char *scalar_name(tlv::schema::Scalar s);
bool is_float(tlv::schema::Scalar s);
bool is_signed(tlv::schema::Scalar s);

}  // namespace tlvdump
