// SPDX-License-Identifier: MIT
// Names that a generated C or C++ declaration cannot use.
#pragma once

#include <string>

namespace tlv::schema {

// A keyword of C (C99 to C23) or C++ (up to C++20), or a name the C headers
// that generated code includes reserve as a macro or type.
bool is_reserved_word(const std::string &name);

}  // namespace tlv::schema
