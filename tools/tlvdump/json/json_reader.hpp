// SPDX-License-Identifier: MIT
// What the readers of the two JSON forms (raw_form.hpp, named_form.hpp)
// share: the first error as "PATH: what is wrong" (json_path.hpp), the
// checks of a value's kind, of an object's keys and of hex strings, and the
// members that name an array's format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "array/format.hpp"
#include "json/json_kind.hpp"
#include "json/json_path.hpp"

namespace tlvdump {

// The keys under which a form names an array's format: the raw form's
// "layout", "byte_order" and "legacy", the named form's "@layout", ...
struct FormatKeys {
    const char *layout, *byte_order, *legacy;
};
extern const FormatKeys kRawFormatKeys, kNamedFormatKeys;

// Reading stops at the first error; every step says whether it failed.
class JsonReader {
public:
    explicit JsonReader(std::string *error) : error_(error) {}

protected:
    using json = nlohmann::json;
    using Bytes = std::vector<uint8_t>;

    [[nodiscard]] bool fail(const JsonPath &path, const std::string &what) {
        *error_ = path.error(what);
        return false;
    }

    // "expected an object, not an array"
    [[nodiscard]] bool is(const json &j, json::value_t type, const JsonPath &path) {
        if (j.type() == type) return true;
        return fail(path, "expected " + kind_name(type) + ", not " + kind_name(j.type()));
    }

    // Every key of the object `j` is one that known(key) accepts; else
    // "PATH.key: unknown key" for the first that is not.
    template <class Known>
    [[nodiscard]] bool known_keys(const json &j, const JsonPath &path, Known &&known) {
        for (const auto &member : j.items())
            if (!known(member.key())) return fail(path.member(member.key()), "unknown key");
        return true;
    }

    // A string of hex digit pairs.
    [[nodiscard]] bool hex(const json &j, const JsonPath &path, Bytes *out);

    // The format members of the object `j` under `keys`, over `f`: a member
    // left out keeps the layout or byte order in `f`; the legacy form only
    // when "legacy" says so.
    [[nodiscard]] bool format_members(const json &j, const JsonPath &path, const FormatKeys &keys, Format *f);

    std::string *error_;
};

}  // namespace tlvdump
