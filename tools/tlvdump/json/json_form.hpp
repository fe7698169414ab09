// SPDX-License-Identifier: MIT
// How a JSON document describes an array, for --from-json.  The raw form
// (raw_form.hpp) is the one --json prints: numbers and hex bytes.  A form
// that reads the record's fields by name can take its place without
// touching the parsing or the writing of the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "array/format.hpp"

namespace tlvdump {

class JsonForm {
public:
    virtual ~JsonForm() = default;

    // The array the document describes, and its format.  `forced`, when
    // not null, is the format of the top-level array in place of the one
    // the document names.  False with "PATH: what is wrong" (json_path.hpp)
    // for the first departure from the form.
    [[nodiscard]] virtual bool read(const nlohmann::json &document, const Format *forced, Format *format,
                                    std::vector<uint8_t> *array, std::string *error) const = 0;
};

}  // namespace tlvdump
