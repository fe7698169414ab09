// SPDX-License-Identifier: MIT
// CRC-32C from tables, eight bytes a step ("slicing by eight"): table k
// gives the register's contribution of a byte that is followed by k more
// bytes of the step.  The tables are computed at compile time.  Every byte
// is loaded on its own, so the result is the same in either byte order.
#include "crc32c.hpp"

namespace tlv::stream {

namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli polynomial

struct Tables {
    uint32_t t[8][256];
};

constexpr Tables make_tables() {
    Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = i;
        for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ ((reg & 1u) != 0 ? kPolynomial : 0u);
        tables.t[0][i] = reg;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t before = tables.t[k - 1][i];
            tables.t[k][i] = (before >> 8) ^ tables.t[0][before & 0xFFu];
        }
    return tables;
}

constexpr Tables kTables = make_tables();

uint32_t little_endian_word(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t crc32c_update_portable(uint32_t reg, const uint8_t *data, size_t size) {
    const auto &t = kTables.t;
    for (; size >= 8; data += 8, size -= 8) {
        const uint32_t low = reg ^ little_endian_word(data);
        reg = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
              t[4][low >> 24] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; size != 0; ++data, --size) reg = t[0][(reg ^ *data) & 0xFFu] ^ (reg >> 8);
    return reg;
}

}  // namespace tlv::stream
