// SPDX-License-Identifier: MIT
#include "generated_names.hpp"

#include <algorithm>
#include <cctype>

namespace tlv::schema {

namespace {

std::string upper(const std::string &s) {
    // The cast to unsigned char is needed because toupper() is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::string u;
    for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

}  // namespace

// The codecs' nesting levels are named under the prefix tlvc_, which no
// schema name has: they are not among these.
MessageNames message_names(const Message &m) {
    const std::string n = m.c_name();
    MessageNames names;
    names.table = n + "_table";
    names.table_type = n + "_table_type";
    names.encoded_size = n + "_encoded_size";
    names.encode = n + "_encode";
    names.encode_alloc = n + "_encode_alloc";
    names.decoded_size = n + "_decoded_size";
    names.decode = n + "_decode";
    names.decode_alloc = n + "_decode_alloc";
    names.decode_alloc_bounded = n + "_decode_alloc_bounded";
    names.decode_report = n + "_decode_report";
    names.decode_alloc_report = n + "_decode_alloc_report";
    // The trailing underscore belongs to the name, as it does in the other helpers that have one.
    names.store = n + "_store_";
    names.decode_into = n + "_decode_into_";
    names.decode_owned = n + "_decode_owned_";
    names.fill_counts = n + "_fill_counts";
    names.tlv_table = n + "_tlv_table";
    names.codec = n + "_codec";
    names.write = n + "_write_";
    names.by_type = n + "_by_type_";
    return names;
}

// A name added to the structure must be added here too: generated_names() takes the message's
// names from this list, and one left out would be missing from its result.
std::vector<std::string> MessageNames::all() const {
    return {table, table_type, encoded_size, encode, encode_alloc, decoded_size, decode, decode_alloc,
            decode_alloc_bounded, decode_report, decode_alloc_report, store, decode_into, decode_owned,
            fill_counts, tlv_table, codec, write, by_type};
}

ArrayNames array_names(const Message &m, const Field &f) {
    // The initialiser below is positional and must follow the order of ArrayNames. Its last entry
    // is built from the message alone, so all arrays of one message share it.
    const std::string base = m.c_name() + "_" + f.name;
    return {base + "_at", base + "_at_const", base + "_of", base + "_count_fn", base + "_alignment_check",
            base + "_count_check", m.c_name() + "_struct_size"};
}

std::string entries_macro(const Message &m) { return upper(m.c_name()) + "_ENTRIES"; }
std::string encoded_size_macro(const Message &m) { return upper(m.c_name()) + "_ENCODED_SIZE"; }
std::string max_encoded_size_macro(const Message &m) { return upper(m.c_name()) + "_MAX_ENCODED_SIZE"; }
// Upper-casing loses the difference between names: in a message `route`, fields `id` and `Id` both
// give ROUTE_ID_TYPE.
std::string type_macro(const Message &m, const std::string &name) {
    return upper(m.c_name()) + "_" + upper(name) + "_TYPE";
}
std::string index_macro(const Message &m, const std::string &name) {
    return upper(m.c_name()) + "_" + upper(name) + "_INDEX";
}

std::vector<std::string> generated_macros(const Message &m) {
    // The three size and count macros come first, whether or not the message has a bounded size.
    // The search below then drops repeats, keeping the first place of each macro.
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
    for (const std::string &n : message_names(m).all()) out.push_back(n);
    for (const Item &item : m.items) {
        const Field *f = item.as_field();
        // as_field() gives null for a group. Groups and single values have no array helpers and
        // add only their macros, further down.
        if (f == nullptr || f->repeat == Repeat::one) continue;
        const ArrayNames names = array_names(m, *f);
        if (f->repeat == Repeat::fixed) {
            out.push_back(names.count_check);
            continue;
        }
        // Listed once for each variable array, although the name depends on the message alone; a
        // single variable array gives it once.
        out.push_back(names.struct_size);
        out.push_back(names.count_fn);
        out.push_back(names.at);
        out.push_back(names.at_const);
        // This accessor exists only for elements that are messages handled without user callbacks.
        if (f->type.kind == TypeRef::Kind::message && !f->user) out.push_back(names.of);
        out.push_back(names.alignment_check);
    }
    // The entries macro is already in the list, second after the structure tag, and is left out
    // here so that it does not appear twice and seem to clash with itself.
    for (const std::string &macro : generated_macros(m))
        if (macro != entries_macro(m)) out.push_back(macro);
    return out;
}

}  // namespace tlv::schema
