// SPDX-License-Identifier: MIT
#include "array/hex.hpp"

#include <cctype>
#include <cstdio>

namespace tlvdump {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Returns the digit's value, 0 to 15, or -1, which cannot clash with a value.
int digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string describe(uint8_t c, const char *where) {
    // `where` appears only in the message for an unprintable byte: 0x07 gives "invalid byte 0x07
    // in the hex text".
    if (std::isprint(c)) return "invalid hex digit '" + std::string(1, static_cast<char>(c)) + "'";
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", c);
    return std::string("invalid byte ") + code + (c == 0 ? " (NUL)" : "") + " in " + where;
}

}  // namespace

namespace {

// On failure *out keeps the bytes decoded before the bad character; empty text succeeds with no
// bytes.
[[nodiscard]] bool parse_digits(const uint8_t *text, size_t size, bool skip_space, std::vector<uint8_t> *out,
                                std::string *error, const char *where) {
    out->clear();
    out->reserve(size / 2);
    // The first digit of a pair waits here until its partner arrives; -1 means that none is
    // waiting.
    int high = -1;
    size_t digits = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = text[i];
        // Skipping leaves `high` alone, so white space may even split a pair: "4 f" still gives
        // 0x4f.
        if (skip_space && std::isspace(c)) continue;
        const int d = digit(c);
        if (d < 0) {
            *error = describe(c, where) + " at position " + std::to_string(i);
            return false;
        }
        ++digits;
        if (high < 0) {
            high = d;
        } else {
            // For "4f", 4 << 4 | 15 is 0x4f.
            out->push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0) {
        *error = "odd number of hex digits (" + std::to_string(digits) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool parse_hex(const uint8_t *text, size_t size, std::vector<uint8_t> *out, std::string *error) {
    return parse_digits(text, size, true, out, error, "the hex text");
}

bool parse_hex_string(const std::string &text, std::vector<uint8_t> *out, std::string *error) {
    return parse_digits(reinterpret_cast<const uint8_t *>(text.data()), text.size(), false, out, error,
                        "the hex string");
}

std::string hex_bytes(const uint8_t *bytes, size_t n) {
    std::string s;
    // Two digits and a separator per byte, one character more than needed because the first byte
    // has no space before it.
    s.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        if (i != 0) s += ' ';
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

std::string ascii_bytes(const uint8_t *bytes, size_t n) {
    // Starts as all dots, so the loop only has to overwrite the printable positions.
    std::string s(n, '.');
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) s[i] = static_cast<char>(bytes[i]);
    return s;
}

void append_hex(const uint8_t *bytes, size_t n, std::string *out) {
    for (size_t i = 0; i < n; ++i) {
        *out += kDigits[bytes[i] >> 4];
        *out += kDigits[bytes[i] & 15];
    }
}

std::string hex_dump(const std::vector<uint8_t> &bytes) {
    std::string s;
    // Digits, a newline per full line and one for a partial line: 20 bytes need 40 + 1 + 1 = 42
    // characters.
    s.reserve(bytes.size() * 2 + bytes.size() / 16 + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
        // A single test covers both cases, so exactly 16 bytes end in one newline and not two; no
        // bytes give an empty string.
        if (i % 16 == 15 || i + 1 == bytes.size()) s += '\n';
    }
    return s;
}

}  // namespace tlvdump
