// SPDX-License-Identifier: MIT
#include "array/array_writer.hpp"

#include <tlv/detail/check.hpp>

#include <cstring>

namespace tlvdump {

// Grows one byte vector: four zero bytes are set aside here for the count, add appends elements
// behind them, and finish fills the count in.
ArrayWriter::ArrayWriter(const Format &f) : format_(f), bytes_(4, 0) {}

uint32_t ArrayWriter::max_type() const {
    // The legacy form keeps 16 bits of each header number.
    return is_wide(format_.layout) && !format_.legacy ? UINT32_MAX : UINT16_MAX;
}

uint64_t ArrayWriter::max_length() const {
    // The rules object is passed only for its type, from which the layout's constants are taken at
    // compile time.
    return with_rules(format_, [](auto rules) { return TraitsOf<decltype(rules)>::type::max_length; });
}

uint32_t ArrayWriter::padding_for(uint32_t length) const {
    return with_rules(format_, [length](auto rules) {
        using R = decltype(rules);
        // Padding is what remains of the element's full size after header and value: a full size
        // of 12 with a 4-byte header and 5 value bytes leaves 3.
        return static_cast<uint32_t>(R::exact_size(uint64_t{length}) - TraitsOf<R>::type::header - length);
    });
}

bool ArrayWriter::add(uint32_t type, const uint8_t *value, uint32_t length, const uint8_t *padding,
                      const uint8_t *filler) {
    return with_rules(format_, [&](auto rules) {
        using R = decltype(rules);
        using L = typename TraitsOf<R>::type;
        // The size is kept in 64 bits so that adding it cannot wrap, and it is tested before
        // anything is resized, so a refused element leaves the array and the count as they were.
        const uint64_t size = R::exact_size(uint64_t{length});
        if (bytes_.size() + size > tlv::arrays::largest_array) return false;
        const size_t at = bytes_.size();
        // New bytes are zero, which is what a null `padding` or `filler` leaves in place. The
        // element's pointer is taken only afterwards, since resize may move the buffer.
        bytes_.resize(at + static_cast<size_t>(size), 0);
        uint8_t *element = bytes_.data() + at;
        L::Field::write(element, type, format_.net);
        L::Field::write(element + L::Field::slot, length, format_.net);
        if (filler != nullptr && format_.legacy) write_filler(element, filler);
        // With no length `value` may be null, and memcpy must not be given a null pointer even for
        // zero bytes.
        if (length != 0) std::memcpy(element + L::header, value, length);
        const uint32_t pad = static_cast<uint32_t>(size - L::header - length);
        if (padding != nullptr && pad != 0) std::memcpy(element + L::header + length, padding, pad);
        ++count_;
        return true;
    });
}

std::vector<uint8_t> ArrayWriter::finish() {
    // Must be the last call: the buffer is moved out to the caller, and the writer no longer has
    // the space for its count.
    tlv::arrays::write_count(bytes_.data(), count_, format_.net);
    return std::move(bytes_);
}

}  // namespace tlvdump
