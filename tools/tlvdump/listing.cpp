// SPDX-License-Identifier: MIT
#include "listing.hpp"

#include <tlv/tlv.h>

#include <string>

#include "hex.hpp"
#include "validate.hpp"
#include "walk.hpp"

namespace tlvdump {

namespace {

constexpr size_t kShownValueBytes = 16;

// Writes the listings by walking the array and handing each element to the view. Text goes out
// line by line; JSON gathers in one buffer that nested arrays share by recursion, so their text
// lands inside the enclosing element's object. Whether a value counts as a nested array is settled
// by the library's own check, first in the outer format and then in the other byte order.
bool wanted(const Filter &filter, const Element &e) { return !filter.active || e.type == filter.type; }

const char *order_name(const Format &f) { return f.net ? "network" : "host"; }

// True when the value is a complete array of the format, with at least one
// element.
bool is_array(const uint8_t *value, uint32_t length, const Format &f) {
    // The length is tested first, so the count is never read from fewer than four bytes. Below,
    // end must equal length, which rejects a value with bytes left over after the array.
    if (length < 4 || tlv::arrays::read_count(value, f.net) == 0) return false;
    uint32_t end = 0;
    return library_check(value, length, f, &end) == TLV_RC_OK && end == length;
}

void json_array(Output &out, std::string &buf, const uint8_t *array, size_t size, const Format &f,
                const Filter &filter, bool nested, int depth) {
    buf += "{\"layout\":\"";
    buf += layout_name(f.layout);
    buf += "\",\"byte_order\":\"";
    buf += order_name(f);
    buf += "\",\"legacy\":";
    buf += f.legacy ? "true" : "false";
    buf += ",\"count\":" + std::to_string(tlv::arrays::read_count(array, f.net));
    buf += ",\"size\":" + std::to_string(size);
    buf += ",\"elements\":[";
    bool first = true;
    walk(array, f, [&](const Element &e) {
        if (depth == 0 && !wanted(filter, e)) return true;
        if (!first) buf += ',';
        first = false;
        buf += "{\"index\":" + std::to_string(e.index) + ",\"offset\":" + std::to_string(e.offset) +
               ",\"type\":" + std::to_string(e.type) + ",\"length\":" + std::to_string(e.length) +
               ",\"value\":\"";
        append_hex(e.value, e.length, &buf);
        buf += '"';
        if (nested && depth < kMaxNestedDepth && is_array(e.value, e.length, f)) {
            buf += ",\"array\":";
            json_array(out, buf, e.value, e.length, f, Filter{}, nested, depth + 1);
        }
        buf += '}';
        if (buf.size() >= (size_t{1} << 16)) {
            out.text(buf);
            buf.clear();
        }
        return true;
    });
    buf += "]}";
}

}  // namespace

void list_text(Output &out, const uint8_t *array, size_t size, const Format &f, const Filter &filter) {
    const uint32_t count = tlv::arrays::read_count(array, f.net);
    out.format("layout %s, %s order%s, %zu bytes, %u element%s\n", layout_name(f.layout), order_name(f),
               f.legacy ? " (legacy form)" : "", size, count, count == 1 ? "" : "s");
    walk(array, f, [&](const Element &e) {
        if (!wanted(filter, e)) return true;
        const size_t shown = e.length < kShownValueBytes ? e.length : kShownValueBytes;
        out.format("  [%u] offset %zu: type %u, length %u%s%s%s\n", e.index, e.offset, e.type, e.length,
                   e.length != 0 ? ": " : "", hex_bytes(e.value, shown).c_str(), shown < e.length ? " ..." : "");
        return true;
    });
}

void list_json(Output &out, const uint8_t *array, size_t size, const Format &f, const Filter &filter,
               bool nested) {
    std::string buf;
    json_array(out, buf, array, size, f, filter, nested, 0);
    buf += '\n';
    out.text(buf);
}

}  // namespace tlvdump
