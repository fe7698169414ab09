// SPDX-License-Identifier: MIT
// Hexadecimal text in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tlvdump {

// Parses hex digit pairs, ignoring whitespace; false with a reason that
// names the offending character (as a code when it is not printable) and its
// position for any other character, or for an odd number of digits.
[[nodiscard]] bool parse_hex(const uint8_t *text, size_t size, std::vector<uint8_t> *out, std::string *error);

// The same for a hex string in a JSON document: digits only, no white space.
[[nodiscard]] bool parse_hex_string(const std::string &text, std::vector<uint8_t> *out, std::string *error);

// "0a 1b ..." for the first n bytes.
std::string hex_bytes(const uint8_t *bytes, size_t n);

// The bytes as text: each printable ASCII byte as itself, any other as '.'
// (the right-hand column of hexdump -C).
std::string ascii_bytes(const uint8_t *bytes, size_t n);

// Two lower-case digits per byte, no separator, appended to `out`.
void append_hex(const uint8_t *bytes, size_t n, std::string *out);

// The bytes as lines of 32 hex digits.
std::string hex_dump(const std::vector<uint8_t> &bytes);

}  // namespace tlvdump
