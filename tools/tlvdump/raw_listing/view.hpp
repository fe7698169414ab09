// SPDX-License-Identifier: MIT
// How a listing shows one element.  The listings walk the array, apply
// --find and follow nested arrays; what they print for each element comes
// from a view.  The raw view (raw_view.hpp) prints numbers and bytes; a view
// that knows the record's fields by name can take its place without
// touching the walk.
#pragma once

#include <string>

#include "array/format.hpp"
#include "array/walk.hpp"

namespace tlvdump {

class ElementView {
public:
    virtual ~ElementView() = default;

    // The element in a text line, after "[index] offset N: ", appended to
    // `line` without a newline.
    virtual void text(const Element &e, const Format &f, std::string *line) const = 0;

    // The element's JSON members after "index" and "offset", each preceded
    // by a comma, appended to `json`.
    virtual void json(const Element &e, const Format &f, std::string *json) const = 0;
};

}  // namespace tlvdump
