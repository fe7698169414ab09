// SPDX-License-Identifier: MIT
// Where a value sits in a JSON document, written as jq writes it:
// ".elements[3].type", ".[0]"; a key that is not a plain name is written
// as ["some key"].  The document itself is ".".
#pragma once

#include <cstddef>
#include <string>

namespace tlvdump {

class JsonPath {
public:
    JsonPath member(const std::string &key) const;
    JsonPath item(size_t index) const;
    std::string str() const { return text_.empty() ? "." : text_; }

    // "PATH: what", the form of every error about a document's content.
    std::string error(const std::string &what) const { return str() + ": " + what; }

private:
    std::string text_;
};

}  // namespace tlvdump
