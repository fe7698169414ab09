// SPDX-License-Identifier: MIT
#include "json/from_json.hpp"

#include <nlohmann/json.hpp>

#include <new>

#include "json/json_document.hpp"

namespace tlvdump {

bool from_json(const uint8_t *text, size_t size, const JsonForm &form, const Format *forced, Format *format,
               std::vector<uint8_t> *array, std::string *error) {
    nlohmann::json document;
    if (!parse_json(text, size, &document, error)) return false;
    std::vector<uint8_t> bytes;
    bool ok = false;
    try {
        ok = form.read(document, forced, format, &bytes, error);
    } catch (const std::bad_alloc &) {
        // Let go of what the form made first: the document's release may
        // need the memory.
        std::vector<uint8_t>().swap(bytes);
        release_document(document);
        throw;
    }
    release_document(document);
    if (!ok) return false;
    *array = std::move(bytes);
    return true;
}

}  // namespace tlvdump
