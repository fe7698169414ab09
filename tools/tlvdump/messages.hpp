// SPDX-License-Identifier: MIT
// The tool's messages on standard error, each one line after "tlvdump: ".
#pragma once

#include <cstdio>
#include <string>

namespace tlvdump {

inline void report(const std::string &line) { std::fprintf(stderr, "tlvdump: %s\n", line.c_str()); }

// Reports `reason` and gives exit status 1.
inline int failure(const std::string &reason) {
    report(reason);
    return 1;
}

}  // namespace tlvdump
