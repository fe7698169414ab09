// SPDX-License-Identifier: MIT
#include "json/json_kind.hpp"

namespace tlvdump {

// Maps each nlohmann type tag to a phrase that fits into "expected X, not Y". The three number
// tags share one phrase; binary and discarded values fall to the default.
std::string kind_name(nlohmann::json::value_t type) {
    using nlohmann::json;
    switch (type) {
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::null: return "null";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    default: return "a value";
    }
}

}  // namespace tlvdump
