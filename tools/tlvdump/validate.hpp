// Checks that a captured array is well formed before anything walks it:
// every element lies within the input, the count matches the elements
// present and no bytes trail the last one.  Reads nothing beyond the input.
#pragma once

#include <string>
#include <vector>

#include "format.hpp"

namespace tlvdump {

struct ElementView {
    uint32_t index;
    size_t offset;
    uint32_t type;
    uint32_t length;
    const uint8_t *value;
};

struct Validation {
    bool ok = false;
    uint32_t count = 0;
    std::vector<ElementView> elements;
    std::string error;  // one line, without the program name, when !ok
};

Validation validate(const uint8_t *bytes, size_t size, const Format &format);

}  // namespace tlvdump
