// SPDX-License-Identifier: MIT
#include "raw_listing/listing.hpp"

#include <tlv/detail/wire16.h>
#include <tlv/template.h>
#include <tlv/tlv.h>

#include <string>

#include "array/validate.hpp"
#include "array/walk.hpp"

namespace tlvdump {

namespace {

bool wanted(const Filter &filter, const Element &e) { return !filter.active || e.type == filter.type; }

// True when the value is a complete array of the format, with at least one
// element.
bool is_array(const uint8_t *value, uint32_t length, const Format &f) {
    // The length is tested before the count is read from the value. A count of zero is turned
    // down, so that a value of zero bytes isn't listed as an empty array.
    if (length < 4 || tlv::arrays::read_count(value, f.net) == 0) return false;
    uint32_t end = 0;
    // The array has to fill the value: with bytes left over after its last element, the value is
    // not taken for an array.
    return library_check(value, length, f, &end) == TLV_RC_OK && end == length;
}

// The format of a nested array in the value: the enclosing array's, or its
// layout in the other byte order (a record in network order may carry one
// kept in host order).  On a big-endian host both orders are one.
bool nested_format(const uint8_t *value, uint32_t length, const Format &outer, Format *inner) {
    // The enclosing order is tried first, so it wins when a value would pass in both.
    if (is_array(value, length, outer)) {
        *inner = outer;
        return true;
    }
    if (tlv_wire_host_is_big_endian()) return false;
    // Only the layout and the opposite byte order are set; the legacy flag is not taken over from
    // `outer`.
    Format other;
    other.layout = outer.layout;
    other.net = !outer.net;
    if (!is_array(value, length, other)) return false;
    *inner = other;
    return true;
}

// Builds the JSON in one buffer shared by all nesting levels. array() calls itself for nested
// arrays and hands the buffer to `out` whenever it grows large; what remains at the end is left
// for the caller to write.
struct JsonListing {
    Output &out;
    const ElementView &view;
    bool nested;
    std::string buf;
    std::string place;  // the top-level object's first members

    void array(const uint8_t *bytes, size_t size, const Format &f, const Filter &filter, int depth) {
        buf += '{';
        if (depth == 0) buf += place;
        buf += "\"layout\":\"";
        buf += layout_name(f.layout);
        buf += "\",\"byte_order\":\"";
        buf += order_name(f);
        buf += "\",\"legacy\":";
        buf += f.legacy ? "true" : "false";
        // The array's own count, so with a filter it can exceed the number of elements listed.
        buf += ",\"count\":" + std::to_string(tlv::arrays::read_count(bytes, f.net));
        buf += ",\"size\":" + std::to_string(size);
        buf += ",\"elements\":[";
        // Tracks what was printed at this level, not the element's index, since the filter may
        // skip element 0. Being outside `buf`, it also keeps the commas right after the buffer is
        // cleared.
        bool first = true;
        walk(bytes, f, [&](const Element &e) {
            if (depth == 0 && !wanted(filter, e)) return true;
            if (!first) buf += ',';
            first = false;
            buf += "{\"index\":" + std::to_string(e.index) + ",\"offset\":" + std::to_string(e.offset);
            view.json(e, f, &buf);
            Format inner;
            // Each level adds one to the depth, so the recursion ends at TLVU_MAX_NESTING however
            // deep the input goes. Nested arrays get an empty filter and are listed whole.
            if (nested && depth < TLVU_MAX_NESTING && nested_format(e.value, e.length, f, &inner)) {
                buf += ",\"array\":";
                array(e.value, e.length, inner, Filter{}, depth + 1);
            }
            buf += '}';
            // Written out after an element once 64 KiB have gathered, so a long listing isn't held
            // in memory as a whole.
            if (buf.size() >= (size_t{1} << 16)) {
                out.text(buf);
                buf.clear();
            }
            return true;
        });
        buf += "]}";
    }
};

}  // namespace

std::string Place::title() const {
    if (!in_stream) return "";
    return "record " + std::to_string(index) + " at offset " + std::to_string(offset) + ": ";
}

// The trailing comma lets this go straight after the opening brace, because a "layout" member
// always follows there.
std::string Place::members(const char *prefix) const {
    if (!in_stream) return "";
    return std::string("\"") + prefix + "record\":" + std::to_string(index) + ",\"" + prefix +
           "offset\":" + std::to_string(offset) + ",";
}

void list_text(Output &out, const uint8_t *array, size_t size, const Format &f, const Filter &filter,
               const Place &place, const ElementView &view) {
    const uint32_t count = tlv::arrays::read_count(array, f.net);
    out.text(place.title());
    out.format("layout %s, %s order%s, %zu bytes, %u element%s\n", layout_name(f.layout), order_name(f),
               f.legacy ? " (legacy form)" : "", size, count, count == 1 ? "" : "s");
    std::string line;
    // The heading above counts all elements; the filter only drops lines, and those left keep
    // their index in the array.
    walk(array, f, [&](const Element &e) {
        if (!wanted(filter, e)) return true;
        line = "  [" + std::to_string(e.index) + "] offset " + std::to_string(e.offset) + ": ";
        view.text(e, f, &line);
        line += '\n';
        out.text(line);
        return true;
    });
}

void list_json(Output &out, const uint8_t *array, size_t size, const Format &f, const Filter &filter,
               bool nested, const Place &place, const ElementView &view) {
    // Initialised in member order: `buf` starts empty and `place` gets the keys without a prefix.
    JsonListing listing{out, view, nested, {}, place.members("")};
    listing.array(array, size, f, filter, 0);
    // The newline ends the object's line, and this last write sends whatever array() had not yet
    // written.
    listing.buf += '\n';
    out.text(listing.buf);
}

}  // namespace tlvdump
