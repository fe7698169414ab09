// SPDX-License-Identifier: MIT
#include "json/json_path.hpp"

#include <nlohmann/json.hpp>

namespace tlvdump {

namespace {

// Builds paths by value: each step copies the path so far and appends to the copy, so one parent
// serves many children. Key "a1" gives ".a1", while "1a" and an empty key go in brackets.
bool plain_name(const std::string &key) {
    if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
    for (const char c : key) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

}  // namespace

JsonPath JsonPath::member(const std::string &key) const {
    JsonPath p = *this;
    if (plain_name(key)) {
        p.text_ += "." + key;
    } else {
        // Quoted as a JSON string; bytes that are not UTF-8 become U+FFFD.
        p.text_ += (text_.empty() ? ".[" : "[") +
                   nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "]";
    }
    return p;
}

JsonPath JsonPath::item(size_t index) const {
    JsonPath p = *this;
    // Only the first step needs the dot: item 0, then item 2, gives ".[0][2]".
    p.text_ += (text_.empty() ? ".[" : "[") + std::to_string(index) + "]";
    return p;
}

}  // namespace tlvdump
