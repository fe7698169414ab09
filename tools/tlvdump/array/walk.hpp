// SPDX-License-Identifier: MIT
// Walks the elements of an array that passed the library's check, one at a
// time, so that no listing needs all of them in memory at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "array/format.hpp"

namespace tlvdump {

struct Element {
    uint32_t index;
    size_t offset;  // of the element's header, from the array's first byte
    const uint8_t *header;
    uint32_t type;
    uint32_t length;
    const uint8_t *value;
    uint32_t padding;  // bytes after the value, up to the next element
};

// Calls visit(const Element &) for each element, in order, while it returns
// true; stops after `limit` elements (the count when there are fewer).
// Returns the offset after the last element visited.  The array must have
// passed the check for `f`: the walk trusts its count and lengths.
template <class Visit>
size_t walk(const uint8_t *array, const Format &f, uint32_t limit, Visit &&visit) {
    return with_rules(f, [&](auto rules) {
        using R = decltype(rules);
        const uint32_t count = tlv::arrays::read_count(array, f.net);
        const uint32_t n = count < limit ? count : limit;
        size_t offset = 4;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t *element = array + offset;
            using L = typename TraitsOf<R>::type;
            const uint32_t length = R::length_at(element, f.net);
            const size_t size = static_cast<size_t>(R::exact_size(length));
            const Element e{i, offset, element, R::type_at(element, f.net), length, element + L::header,
                            static_cast<uint32_t>(size - L::header - length)};
            offset += size;
            if (!visit(e)) break;
        }
        return offset;
    });
}

template <class Visit>
size_t walk(const uint8_t *array, const Format &f, Visit &&visit) {
    return walk(array, f, UINT32_MAX, visit);
}

}  // namespace tlvdump
