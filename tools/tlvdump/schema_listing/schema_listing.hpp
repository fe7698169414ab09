// SPDX-License-Identifier: MIT
// The listings of a checked array read as a message of a schema (--schema):
// each element under its field's name with its typed value, and elements
// the message does not map in the raw form with a note.
#pragma once

#include <cstddef>
#include <cstdint>

#include "array/format.hpp"
#include "model.hpp"
#include "output/output.hpp"
#include "raw_listing/listing.hpp"

namespace tlvdump {

// "message route: layout 16, network order, 30 bytes, 3 elements" and one
// line per element: "  [0] offset 4: id = 7", "  [3] offset 20: hops[1] = 4",
// or the raw view and "(why)".  With a dotted path in the filter, the
// member it names: "  [2] offset 12: src.port = 80".
void list_schema_text(Output &out, const uint8_t *array, size_t size, const Format &f, const Filter &filter,
                      const tlv::schema::Message &m, const Place &place = {});

// One JSON object on one line: "@message", "@layout", "@byte_order" (and
// "@legacy" when true), then each field by name (null when the record lacks
// it) and "@raw" with the unmapped elements in the raw form plus their
// "note".  With the filter, only the field of that type and the unmapped
// elements of that type; with a dotted path (src.port), of that field only
// the member the path names, inside the messages and groups on its way.
// In a stream, "@record" and "@offset" come first.
void list_schema_json(Output &out, const uint8_t *array, const Format &f, const Filter &filter,
                      const tlv::schema::Message &m, const Place &place = {});

}  // namespace tlvdump
