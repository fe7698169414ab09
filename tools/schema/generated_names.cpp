// SPDX-License-Identifier: MIT
#include "generated_names.hpp"

#include <cctype>

namespace tlv::schema {

namespace {

// Suffixes of the names every message brings: its table and table type,
// its codecs, their nesting levels, the decoder's store step, the count
// filler of the C++ binding, the binding itself, the direct writer and the index of a large message.
const char *const kSuffixes[] = {
    "_table",          "_table_type",     "_encoded_size",  "_encode",
    "_encode_alloc",   "_decoded_size",   "_decode",        "_decode_alloc",
    "_size_level_",    "_encode_level_",  "_nest_",         "_grows_level_",
    "_size_pass_level_", "_decode_level_", "_store_",       "_counts_level_",
    "_fill_counts_",   "_tlv_table",      "_write_",
    "_by_type_",
};

}  // namespace

std::string entries_macro(const Message &m) {
    std::string u;
    for (char c : m.name) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u + "_ENTRIES";
}

std::vector<std::string> generated_names(const Message &m) {
    std::vector<std::string> out{m.name, entries_macro(m)};
    for (const char *s : kSuffixes) out.push_back(m.name + s);
    for (const Item &item : m.items) {
        if (item.is_group || item.field.repeat != Repeat::variable) continue;
        const std::string base = m.name + "_" + item.field.name;
        out.push_back(base + "_count_fn");
        if (item.field.type.kind == TypeRef::Kind::message && !item.field.user) {
            out.push_back(base + "_of");
            out.push_back(base + "_alignment_check");
        }
    }
    return out;
}

}  // namespace tlv::schema
