// SPDX-License-Identifier: MIT
#include "raw_listing/raw_view.hpp"

#include "array/hex.hpp"

namespace tlvdump {

namespace {

// Width of the hex part of a line of kShownValueBytes bytes and " ...", so
// that the ASCII column starts at the same place on every line.
constexpr size_t kHexWidth = kShownValueBytes * 3 - 1 + 4;

class RawView final : public ElementView {
public:
    // "type 1, length 5: 61 6c 69 63 65    |alice|"
    void text(const Element &e, const Format &, std::string *line) const override {
        *line += "type " + std::to_string(e.type) + ", length " + std::to_string(e.length);
        if (e.length == 0) return;
        const size_t shown = e.length < kShownValueBytes ? e.length : kShownValueBytes;
        std::string hex = hex_bytes(e.value, shown);
        if (shown < e.length) hex += " ...";
        hex.resize(kHexWidth, ' ');
        *line += ": " + hex + "  |" + ascii_bytes(e.value, shown) + "|";
    }

    // ,"type":1,"length":5,"value":"616c696365" and, when the padding after
    // the value or the legacy form's header filler is not all zero,
    // "padding" or "filler" with those bytes, so that the JSON gives back
    // every byte of the array.
    void json(const Element &e, const Format &f, std::string *json) const override {
        *json += ",\"type\":" + std::to_string(e.type) + ",\"length\":" + std::to_string(e.length) + ",\"value\":\"";
        append_hex(e.value, e.length, json);
        *json += '"';
        unless_zero("padding", e.value + e.length, e.padding, json);
        if (f.legacy) {
            uint8_t filler[kFillerBytes];
            read_filler(e.header, filler);
            unless_zero("filler", filler, kFillerBytes, json);
        }
    }

private:
    static void unless_zero(const char *key, const uint8_t *bytes, size_t n, std::string *json) {
        for (size_t i = 0; i < n; ++i) {
            if (bytes[i] != 0) {
                *json += std::string(",\"") + key + "\":\"";
                append_hex(bytes, n, json);
                *json += '"';
                return;
            }
        }
    }
};

}  // namespace

const ElementView &raw_view() {
    static const RawView view;
    return view;
}

}  // namespace tlvdump
