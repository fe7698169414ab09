// SPDX-License-Identifier: MIT
#include "json/from_json.hpp"

#include <nlohmann/json.hpp>

#include "json/json_document.hpp"

namespace tlvdump {

bool from_json(const uint8_t *text, size_t size, const JsonForm &form, const Format *forced, Format *format,
               std::vector<uint8_t> *array, std::string *error) {
    nlohmann::json document;
    if (!parse_json(text, size, &document, error)) return false;
    std::vector<uint8_t> bytes;
    if (!form.read(document, forced, format, &bytes, error)) return false;
    *array = std::move(bytes);
    return true;
}

}  // namespace tlvdump
