// SPDX-License-Identifier: MIT
// Differential fuzz target: the compiled codecs that tlvc generates for
// schemas/differential.tlv against the engine under the generated tables
// (see tlvc_differential.hpp).
#include "tlvc_differential.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tlvc_differential::decode(data, size);
    return 0;
}
