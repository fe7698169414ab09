// SPDX-License-Identifier: MIT
#include "json/json_reader.hpp"

#include "array/hex.hpp"

namespace tlvdump {

// Checks values for both forms; a failed step stores its message through error_ and returns false,
// and the caller stops there. Each form passes its own key set, so one routine reads both
// spellings.
const FormatKeys kRawFormatKeys{"layout", "byte_order", "legacy"};
const FormatKeys kNamedFormatKeys{"@layout", "@byte_order", "@legacy"};

bool JsonReader::hex(const json &j, const JsonPath &path, Bytes *out) {
    // get_ref throws on a value of another kind, so this check has to come first.
    if (!is(j, json::value_t::string, path)) return false;
    std::string why;
    if (!parse_hex_string(j.get_ref<const std::string &>(), out, &why)) return fail(path, why);
    return true;
}

bool JsonReader::format_members(const json &j, const JsonPath &path, const FormatKeys &keys, Format *f) {
    if (const auto it = j.find(keys.layout); it != j.end()) {
        if (!is(*it, json::value_t::string, path.member(keys.layout))) return false;
        if (!parse_layout(it->get<std::string>(), &f->layout))
            return fail(path.member(keys.layout), it->dump() + " is not a layout (\"16\", \"32\", \"16a\" or \"32a\")");
    }
    if (const auto it = j.find(keys.byte_order); it != j.end()) {
        const JsonPath at = path.member(keys.byte_order);
        if (!is(*it, json::value_t::string, at)) return false;
        const std::string &order = it->get_ref<const std::string &>();
        if (order != "network" && order != "host")
            return fail(at, it->dump() + " is not a byte order (\"network\" or \"host\")");
        f->net = order == "network";
    }
    // Reset, not inherited: an array nested in a legacy one is legacy only if it says so itself.
    f->legacy = false;
    if (const auto it = j.find(keys.legacy); it != j.end()) {
        if (!is(*it, json::value_t::boolean, path.member(keys.legacy))) return false;
        f->legacy = it->get<bool>();
    }
    // Tested last, once layout and byte order are settled. A bad combination is refused here even
    // if the caller then replaces the format with a forced one.
    if (f->legacy && (f->layout != Layout::aligned32 || !f->net))
        return fail(path.member(keys.legacy), "the legacy form needs layout \"32a\" in network order");
    return true;
}

}  // namespace tlvdump
