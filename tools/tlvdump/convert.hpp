// Converts a validated array to another layout with the library's own
// repacking and width conversion (an empty table: every value is copied).
#pragma once

#include <string>
#include <vector>

#include "format.hpp"

namespace tlvdump {

// The converted bytes, in the input's byte order; false with a one-line
// reason when the library refuses.
bool convert(const std::vector<uint8_t> &in, const Format &from, Layout to,
             std::vector<uint8_t> *out, std::string *error);

}  // namespace tlvdump
