// SPDX-License-Identifier: MIT
// Seeds of fuzz_tlvc_encode: the mode byte (message), then bytes that the
// target builds a structure from; some make the user-defined field's
// callbacks fail or disagree.
#include <cstddef>

#include "tlvc_seeds.hpp"
#include "tlvc_subjects.hpp"

namespace tlvc_seeds {

std::vector<std::vector<uint8_t>> inputs() {
    std::vector<std::vector<uint8_t>> seeds;
    uint32_t x = 12345;
    for (uint8_t mode = 0; mode < 8; ++mode) {
        std::vector<uint8_t> s(1, mode);
        for (int i = 0; i < 400; ++i) {
            x = x * 1103515245u + 12345u;
            s.push_back(static_cast<uint8_t>(x >> 16));
        }
        seeds.push_back(s);
    }
    for (uint8_t blob : {0xed, 0xee, 0xef}) {
        std::vector<uint8_t> s(1 + sizeof(record) + 32, 3);
        s[0] = 0;
        s[1 + offsetof(record, blob)] = blob;
        seeds.push_back(s);
    }
    return seeds;
}

}  // namespace tlvc_seeds
