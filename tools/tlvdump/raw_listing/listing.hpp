// SPDX-License-Identifier: MIT
// The text and JSON listings of a checked array, written element by element
// as the walk goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "array/format.hpp"
#include "output/output.hpp"
#include "raw_listing/raw_view.hpp"
#include "raw_listing/view.hpp"

namespace tlvdump {

struct Filter {
    bool active = false;
    uint32_t type = 0;  // only elements of this type, when active
    // With --schema, a dotted path (src.port): its name, and the item
    // indexes of its names after the first, each in the message or group
    // the one before it names.
    std::string path;
    std::vector<size_t> below;
};

// Where a record was found in a stream of records (--records); a listing
// of a single array has none.
struct Place {
    bool in_stream = false;
    uint64_t index = 0, offset = 0;

    // "record 3 at offset 120: ", or "".
    std::string title() const;
    // "\"record\":3,\"offset\":120," with `prefix` before each key, or "".
    std::string members(const char *prefix) const;
};

// "layout 16, network order, 15 bytes, 2 elements" and one line per element,
// "  [0] offset 4: " and what the view shows of it.
void list_text(Output &out, const uint8_t *array, size_t size, const Format &f, const Filter &filter,
               const Place &place = {}, const ElementView &view = raw_view());

// One JSON object for the array, on one line; each element's object holds
// its index, its offset and the members the view gives it.  With `nested`,
// an element whose value is itself a complete non-empty array of the same
// layout (as the library's check says), in the same byte order or else in
// the other one, also gets an "array" member, down to TLVU_MAX_NESTING
// levels.  The filter applies to the top-level elements.
void list_json(Output &out, const uint8_t *array, size_t size, const Format &f, const Filter &filter,
               bool nested, const Place &place = {}, const ElementView &view = raw_view());

}  // namespace tlvdump
