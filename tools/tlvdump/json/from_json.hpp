// SPDX-License-Identifier: MIT
// --from-json: JSON text to the bytes of an array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "array/format.hpp"
#include "json/json_form.hpp"

namespace tlvdump {

// Parses `text` as one JSON document and reads it in `form`: the array and
// its format.  `forced`, when not null, replaces the format the document
// names for the top-level array.  False with a one-line reason (a parse
// error with its line and column, or the JSON path of the value at fault),
// and `array` untouched.
[[nodiscard]] bool from_json(const uint8_t *text, size_t size, const JsonForm &form, const Format *forced,
                             Format *format, std::vector<uint8_t> *array, std::string *error);

}  // namespace tlvdump
