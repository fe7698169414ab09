// Hexadecimal text in and out.
#pragma once

#include <string>
#include <vector>

namespace tlvdump {

// Parses hex digit pairs, ignoring whitespace; false with a reason for any
// other character or an odd number of digits.
bool parse_hex(const std::string &text, std::vector<uint8_t> *out, std::string *error);

// "0a 1b ..." for the first n bytes.
std::string hex_bytes(const uint8_t *bytes, size_t n);

// The bytes as lines of 32 hex digits.
std::string hex_dump(const std::vector<uint8_t> &bytes);

}  // namespace tlvdump
