// SPDX-License-Identifier: MIT
// What a JSON value is, for messages: "a string", "an object", "a number".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tlvdump {

std::string kind_name(nlohmann::json::value_t type);

}  // namespace tlvdump
