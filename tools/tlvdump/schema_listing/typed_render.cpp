// SPDX-License-Identifier: MIT
#include "schema_listing/typed_render.hpp"

#include <cstdio>
#include <cstdlib>

#include "array/hex.hpp"
#include "raw_listing/raw_view.hpp"

namespace tlvdump {

using nlohmann::ordered_json;
using Kind = TypedValue::Kind;

namespace {

// Integers JSON readers keep exactly: up to 2^53 in magnitude.
constexpr uint64_t kExactInJson = uint64_t{1} << 53;

std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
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
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string hex_text(const std::string &bytes) {
    std::string out;
    append_hex(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &out);
    return out;
}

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
    return "";
}

ordered_json render_json(const TypedValue &v) {
    switch (v.kind) {
    case Kind::absent: return nullptr;
    case Kind::unsigned_int:
        if (v.u > kExactInJson) return std::to_string(v.u);
        return v.u;
    case Kind::signed_int:
        if (v.i > static_cast<int64_t>(kExactInJson) || v.i < -static_cast<int64_t>(kExactInJson))
            return std::to_string(v.i);
        return v.i;
    case Kind::real: {
        // The shortest text, read as a double; an f32 whose shortest text
        // would round differently through the double keeps its exact value.
        const double shown = std::strtod(shortest_real(v.real, v.single).c_str(), nullptr);
        if (v.single && static_cast<float>(shown) != static_cast<float>(v.real)) return v.real;
        return shown;
    }
    case Kind::bytes: return hex_text(v.bytes);
    case Kind::text: return v.bytes;
    case Kind::list: {
        ordered_json out = ordered_json::array();
        for (const TypedValue &item : v.items) out.push_back(render_json(item));
        return out;
    }
    case Kind::group:
    case Kind::message: break;
    }
    ordered_json out = ordered_json::object();
    for (const auto &[name, member] : v.members) out[name] = render_json(member);
    if (v.raw.empty()) return out;
    ordered_json raw = ordered_json::array();
    for (const RawElement &r : v.raw) {
        std::string members = "{\"index\":" + std::to_string(r.element.index) + ",\"offset\":" +
                              std::to_string(r.element.offset);
        raw_view().json(r.element, r.format, &members);
        ordered_json element = ordered_json::parse(members + "}");
        element["note"] = r.note;
        raw.push_back(std::move(element));
    }
    out["@raw"] = std::move(raw);
    return out;
}

}  // namespace tlvdump
