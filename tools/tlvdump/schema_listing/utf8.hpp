// SPDX-License-Identifier: MIT
// Whether bytes are UTF-8 text (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF), as a JSON string must be.
#pragma once

#include <string>

namespace tlvdump {

bool is_utf8(const std::string &bytes);

}  // namespace tlvdump
