// SPDX-License-Identifier: MIT
// Seed inputs of one fuzz target, for its corpus and for the standalone
// driver (each target links the definition it needs).
#pragma once

#include <cstdint>
#include <vector>

namespace tlvc_seeds {

std::vector<std::vector<uint8_t>> inputs();

}  // namespace tlvc_seeds
