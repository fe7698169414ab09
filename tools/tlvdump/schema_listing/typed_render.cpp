// SPDX-License-Identifier: MIT
#include "schema_listing/typed_render.hpp"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "array/hex.hpp"
#include "raw_listing/raw_view.hpp"

namespace tlvdump {

using Kind = TypedValue::Kind;

namespace {

// Integers JSON readers keep exactly: up to 2^53 in magnitude.
constexpr uint64_t kExactInJson = uint64_t{1} << 53;

// UTF-8 bytes from 0x80 up pass through unchanged; only quotes, backslashes and control bytes are
// escaped.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        // Taken as unsigned so that, where char is signed, a byte such as 0xC3 does not turn
        // negative and pass the b < 0x20 test.
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            // Room for the backslash, the x, two hex digits and the NUL: byte 0x1B becomes \x1b.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// The flag first picks the separator and also the closing brace, so a value with nothing to show
// comes out as "{}" and one with members as "{ x = 1 }". Absent members are dropped here, while
// the JSON form writes them as null.
std::string members_text(const TypedValue &v) {
    std::string out = "{";
    bool first = true;
    auto next = [&](const std::string &s) {
        out += (first ? " " : ", ") + s;
        first = false;
    };
    for (const auto &[name, member] : v.members)
        if (member.kind != Kind::absent)
            next(name + " = " + render_text(member));
    for (const RawElement &r : v.raw) next("[" + render_raw_text(r) + "]");
    return out + (first ? "}" : " }");
}

}  // namespace

// Tries one more significant digit each time until the text reads back equal. 17 digits are enough
// for any finite double, so the last try always serves. With single set the comparison is made as
// float: the f32 nearest 0.1, held as 0.10000000149011612, stops at "0.1". A NaN never compares
// equal, so it runs through every precision and keeps its last text.
std::string shortest_real(double value, bool single) {
    char text[40];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        const bool same = single ? std::strtof(text, nullptr) == static_cast<float>(value)
                                 : std::strtod(text, nullptr) == value;
        if (same) break;
    }
    return text;
}

std::string render_raw_text(const RawElement &r) {
    std::string line;
    raw_view().text(r.element, r.format, &line);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + " (" + r.note + ")";
}

std::string render_text(const TypedValue &v) {
    switch (v.kind) {
    case Kind::absent: return "(absent)";
    case Kind::unsigned_int: return std::to_string(v.u);
    case Kind::signed_int: return std::to_string(v.i);
    case Kind::real: return shortest_real(v.real, v.single);
    case Kind::bytes: return v.bytes.empty() ? "(no bytes)" : hex_bytes(reinterpret_cast<const uint8_t *>(v.bytes.data()), v.bytes.size());
    case Kind::text: return quoted(v.bytes);
    case Kind::list: {
        std::string out = "[";
        for (size_t k = 0; k < v.items.size(); ++k) out += (k == 0 ? "" : ", ") + render_text(v.items[k]);
        return out + "]";
    }
    case Kind::group: return members_text(v);
    case Kind::message: return v.message + " " + members_text(v);
    }
    // Reached only by a kind outside the enumeration, as each case returns.
    return "";
}

// Appends to out and recurses for lists and members, so nested values go straight into the one
// string.
void render_json(const TypedValue &v, std::string *out) {
    switch (v.kind) {
    case Kind::absent: *out += "null"; return;
    case Kind::unsigned_int:
        *out += v.u > kExactInJson ? json_string(std::to_string(v.u)) : std::to_string(v.u);
        return;
    case Kind::signed_int: {
        // Both ends are compared instead of taking the magnitude, since negating the lowest
        // int64_t would overflow. 9007199254740992 stays a number and 9007199254740993 becomes a
        // string.
        const bool exact = v.i <= static_cast<int64_t>(kExactInJson) && v.i >= -static_cast<int64_t>(kExactInJson);
        *out += exact ? std::to_string(v.i) : json_string(std::to_string(v.i));
        return;
    }
    // An f32 near 0.1 is thus written as 0.1, not as 0.10000000149011612. NaN and infinities come
    // out as null, which is how nlohmann::json dumps them.
    case Kind::real: {
        // The shortest text, read as a double; an f32 whose shortest text
        // would round differently through the double keeps its exact value.
        const double shown = std::strtod(shortest_real(v.real, v.single).c_str(), nullptr);
        const bool keep = v.single && static_cast<float>(shown) != static_cast<float>(v.real);
        *out += nlohmann::json(keep ? v.real : shown).dump();
        return;
    }
    case Kind::bytes:
        *out += '"';
        append_hex(reinterpret_cast<const uint8_t *>(v.bytes.data()), v.bytes.size(), out);
        *out += '"';
        return;
    case Kind::text: *out += json_string(v.bytes); return;
    case Kind::list:
        *out += '[';
        for (size_t k = 0; k < v.items.size(); ++k) {
            if (k != 0) *out += ',';
            render_json(v.items[k], out);
        }
        *out += ']';
        return;
    // Both become plain objects; a message's name appears only in the text form.
    case Kind::group:
    case Kind::message: break;
    }
    *out += '{';
    render_json_members(v, out);
    *out += '}';
}

void render_json_members(const TypedValue &v, std::string *out) {
    bool first = true;
    for (const auto &[name, member] : v.members) {
        *out += first ? "\"" : ",\"";
        first = false;
        *out += name + "\":";
        render_json(member, out);
    }
    // The "@raw" key is left out altogether when there are no unmapped elements.
    if (v.raw.empty()) return;
    *out += first ? "\"@raw\":[" : ",\"@raw\":[";
    for (size_t k = 0; k < v.raw.size(); ++k) {
        const RawElement &r = v.raw[k];
        *out += (k == 0 ? "{\"index\":" : ",{\"index\":") + std::to_string(r.element.index) +
                ",\"offset\":" + std::to_string(r.element.offset);
        // The offset before this ends without a comma and the note after it brings its own, so the
        // fields appended here must start with one.
        raw_view().json(r.element, r.format, out);
        *out += ",\"note\":" + json_string(r.note) + "}";
    }
    *out += ']';
}

// The strict handler throws on bytes that are not UTF-8, so text has to be known as UTF-8 before
// it gets here. The other arguments keep the output on one line and leave non-ASCII characters
// unescaped.
std::string json_string(const std::string &text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

}  // namespace tlvdump
