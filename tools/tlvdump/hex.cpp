/*
 * Turns hex text into bytes and bytes into hex text. Parsing holds the first digit of a pair until
 * the second arrives, so white space may fall anywhere, while printing formats byte by byte
 * through a small buffer.
 */
#include "hex.hpp"

#include <cctype>
#include <cstdio>

namespace tlvdump {

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parse_hex(const std::string &text, std::vector<uint8_t> *out, std::string *error) {
    out->clear();
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The cast matters: isspace() is undefined for a negative char.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int d = digit(c);
        if (d < 0) {
            *error = "invalid hex digit '" + std::string(1, c) + "' at position " + std::to_string(i);
            return false;
        }
        if (high < 0) {
            high = d;
        } else {
            // "a5" gives 10 << 4 | 5, which is 0xa5.
            out->push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0) {
        *error = "odd number of hex digits";
        return false;
    }
    return true;
}

std::string hex_bytes(const uint8_t *bytes, size_t n) {
    std::string s;
    // Just enough for a space, two digits and the terminator.
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : " %02x", bytes[i]);
        s += buf;
    }
    return s;
}

std::string hex_dump(const std::vector<uint8_t> &bytes) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        s += buf;
        // 20 bytes give a line of 32 digits and one of 8, each ended by a newline.
        if (i % 16 == 15 || i + 1 == bytes.size()) s += '\n';
    }
    return s;
}

}  // namespace tlvdump
