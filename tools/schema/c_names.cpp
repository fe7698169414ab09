// SPDX-License-Identifier: MIT
// The C name of a message: its file's package, when there is one, before
// its own.
#include "model.hpp"

namespace tlv::schema {

std::string Message::c_name() const {
    if (file == nullptr || file->package.empty()) return name;
    return file->package + "_" + name;
}

}  // namespace tlv::schema
