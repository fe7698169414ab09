// SPDX-License-Identifier: MIT
// Reads the elements of a checked array as the fields of a message.  An
// element is mapped to the field of its type when its value fits the field
// and it comes in the message's order (fields in declaration order, the
// elements of an array one after another, no field twice, a fixed array up
// to its capacity); any other element stays raw, with a note.  Writing the
// mapped fields in declaration order and the raw elements at their indexes
// gives back the array exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "array/format.hpp"
#include "array/walk.hpp"
#include "model.hpp"
#include "schema_listing/typed_value.hpp"

namespace tlvdump {

// Follows one message's elements in order and decides where each belongs.
class MessageMapper {
public:
    explicit MessageMapper(const tlv::schema::Message &m) : message_(m) {}

    // Maps `e` of an array in format `f`, `depth` messages down: true with
    // the item's index, the element's position in its array (0 outside
    // arrays) and its value; false with the note that explains why it
    // stays raw.
    [[nodiscard]] bool map(const Element &e, const Format &f, int depth, size_t *item, uint64_t *position,
                           TypedValue *value, std::string *note);

private:
    const tlv::schema::Message &message_;
    size_t last_ = 0;       // the item mapped last
    uint64_t mapped_ = 0;   // and how many of its elements so far (0: none yet)
};

// The whole array as message `m`.
TypedValue decode_message(const uint8_t *array, const Format &f, const tlv::schema::Message &m, int depth);

}  // namespace tlvdump
