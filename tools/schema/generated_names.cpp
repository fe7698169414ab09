// SPDX-License-Identifier: MIT
#include "generated_names.hpp"

#include <algorithm>
#include <cctype>

namespace tlv::schema {

namespace {

// Suffixes of the names every message brings: its table and table type,
// its codecs, the decoder's store step (static), the count filler, the
// C++ bindings, the direct writer (static) and the index by type of a large
// message.  The codecs' nesting levels are named under the prefix
// tlvc_, which no schema name has.
const char *const kSuffixes[] = {
    "_table",          "_table_type",     "_encoded_size",  "_encode",
    "_encode_alloc",   "_decoded_size",   "_decode",        "_decode_alloc",
    "_decode_alloc_bounded",
    "_store_",
    "_fill_counts",    "_tlv_table",      "_codec",         "_write_",
    "_by_type_",
};

std::string upper(const std::string &s) {
    std::string u;
    for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

}  // namespace

ArrayNames array_names(const Message &m, const Field &f) {
    const std::string base = m.c_name() + "_" + f.name;
    return {base + "_at", base + "_at_const", base + "_of", base + "_count_fn", base + "_alignment_check",
            m.c_name() + "_struct_size"};
}

std::string entries_macro(const Message &m) { return upper(m.c_name()) + "_ENTRIES"; }
std::string encoded_size_macro(const Message &m) { return upper(m.c_name()) + "_ENCODED_SIZE"; }
std::string max_encoded_size_macro(const Message &m) { return upper(m.c_name()) + "_MAX_ENCODED_SIZE"; }
std::string type_macro(const Message &m, const std::string &name) {
    return upper(m.c_name()) + "_" + upper(name) + "_TYPE";
}
std::string index_macro(const Message &m, const std::string &name) {
    return upper(m.c_name()) + "_" + upper(name) + "_INDEX";
}

std::vector<std::string> generated_macros(const Message &m) {
    std::vector<std::string> out{entries_macro(m), encoded_size_macro(m), max_encoded_size_macro(m)};
    for (const Item &item : m.items) {
        const std::string &n = item.name();
        for (const std::string &macro : {type_macro(m, n), index_macro(m, n)})
            if (std::find(out.begin(), out.end(), macro) == out.end()) out.push_back(macro);
    }
    return out;
}

std::vector<std::string> generated_names(const Message &m) {
    std::vector<std::string> out{m.c_name(), entries_macro(m)};
    for (const char *s : kSuffixes) out.push_back(m.c_name() + s);
    for (const Item &item : m.items) {
        const Field *f = item.as_field();
        if (f == nullptr || f->repeat != Repeat::variable) continue;
        const ArrayNames names = array_names(m, *f);
        out.push_back(names.struct_size);
        out.push_back(names.count_fn);
        out.push_back(names.at);
        out.push_back(names.at_const);
        if (f->type.kind == TypeRef::Kind::message && !f->user) out.push_back(names.of);
        out.push_back(names.alignment_check);
    }
    for (const std::string &macro : generated_macros(m))
        if (macro != entries_macro(m)) out.push_back(macro);
    return out;
}

}  // namespace tlv::schema
