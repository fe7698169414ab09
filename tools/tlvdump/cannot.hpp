// SPDX-License-Identifier: MIT
// The message of a failed system call on a named file: "cannot open NAME: No
// such file or directory".  Input and output say it the same way.
#pragma once

#include <cstring>
#include <string>

namespace tlvdump {

inline std::string cannot(const char *what, const std::string &name, int error) {
    return std::string("cannot ") + what + " " + name + ": " + std::strerror(error);
}

}  // namespace tlvdump
