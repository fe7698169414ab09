// SPDX-License-Identifier: MIT
#include "schema_listing/utf8.hpp"

#include <cstdint>

namespace tlvdump {

namespace {

// The length of the sequence that starts with `lead` and the range its
// second byte must lie in; 0 for a byte that starts none.
int sequence(uint8_t lead, uint8_t *low, uint8_t *high) {
    *low = 0x80;
    *high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) *low = 0xA0;
        if (lead == 0xED) *high = 0x9F;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) *low = 0x90;
        if (lead == 0xF4) *high = 0x8F;
        return 4;
    }
    return 0;
}

}  // namespace

bool is_utf8(const std::string &bytes) {
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        uint8_t low, high;
        const int length = sequence(static_cast<uint8_t>(bytes[i]), &low, &high);
        if (length == 0 || n - i < static_cast<size_t>(length)) return false;
        for (int k = 1; k < length; ++k) {
            const uint8_t b = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
        }
        i += static_cast<size_t>(length);
    }
    return true;
}

}  // namespace tlvdump
