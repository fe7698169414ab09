// SPDX-License-Identifier: MIT
// The named form of a JSON document, as --json --schema prints it: the
// message's fields by name, each with its typed value (null for a field the
// record lacks), "@raw" with elements in the raw form and the "index" each
// takes in the array, and at the top "@message", "@layout", "@byte_order"
// and "@legacy", each optional.  Every field must be given; any other key
// is an error.  Fields are written in declaration order, the raw elements
// at their indexes.
#pragma once

#include "json/json_form.hpp"
#include "schema_listing/record_schema.hpp"

namespace tlvdump {

class NamedForm final : public JsonForm {
public:
    // The document's "@message" names the message to read; without it,
    // `schema.message` (the schema's root).  With `fixed` (--message),
    // `schema.message` is the message and "@message" must name it.
    NamedForm(const RecordSchema &schema, bool fixed) : schema_(schema), fixed_(fixed) {}

    bool read(const nlohmann::json &document, const Format *forced, Format *format, std::vector<uint8_t> *array,
              std::string *error) const override;

private:
    const RecordSchema &schema_;
    bool fixed_;
};

}  // namespace tlvdump
