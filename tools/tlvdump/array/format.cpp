// SPDX-License-Identifier: MIT
#include "array/format.hpp"

#include <cstring>

namespace tlvdump {

// An unknown name returns false and leaves *out as it was.
bool parse_layout(const std::string &name, Layout *out) {
    if (name == "16") *out = Layout::packed16;
    else if (name == "32") *out = Layout::packed32;
    else if (name == "16a") *out = Layout::aligned16;
    else if (name == "32a") *out = Layout::aligned32;
    else return false;
    return true;
}

const char *layout_name(Layout layout) {
    switch (layout) {
    case Layout::packed16: return "16";
    case Layout::packed32: return "32";
    case Layout::aligned16: return "16a";
    case Layout::aligned32: return "32a";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

uint64_t max_length(Layout layout) {
    Format f;
    f.layout = layout;
    // legacy stays false here, so aligned32 is answered by the Aligned32 rules and not by the
    // legacy ones.
    return with_rules(f, [](auto rules) { return TraitsOf<decltype(rules)>::type::max_length; });
}

namespace {

constexpr size_t kSlot = tlv::arrays::Field16InSlot32::slot, kNumber = 2;

}  // namespace

// With 4-byte slots, header bytes 2-3 go to filler[0..1] and bytes 6-7 to filler[2..3];
// write_filler() is the exact inverse and leaves the numbers at 0-1 and 4-5 alone.
void read_filler(const uint8_t *header, uint8_t *filler) {
    std::memcpy(filler, header + kNumber, kSlot - kNumber);
    std::memcpy(filler + kSlot - kNumber, header + kSlot + kNumber, kSlot - kNumber);
}

void write_filler(uint8_t *header, const uint8_t *filler) {
    std::memcpy(header + kNumber, filler, kSlot - kNumber);
    std::memcpy(header + kSlot + kNumber, filler + kSlot - kNumber, kSlot - kNumber);
}

}  // namespace tlvdump
