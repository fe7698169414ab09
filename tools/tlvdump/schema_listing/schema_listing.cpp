// SPDX-License-Identifier: MIT
#include "schema_listing/schema_listing.hpp"

#include <tlv/tlv.h>

#include "raw_listing/raw_view.hpp"
#include "schema_listing/record_decoder.hpp"
#include "schema_listing/typed_render.hpp"

namespace tlvdump {

using tlv::schema::Item;
using tlv::schema::Message;
using tlv::schema::Repeat;

namespace {

// The part of a value that a dotted path names below its first name: the
// member at each index in turn, in every element of a list on the way.
// With `keep_outline`, the groups and messages on the way stay, holding
// only that member (for JSON); else the member itself (for text).
TypedValue project(const TypedValue &v, const std::vector<size_t> &below, size_t k, bool keep_outline) {
    // `k` counts the names already followed. With an empty `below`, a path of one name, the whole
    // value comes back.
    if (k == below.size()) return v;
    if (v.kind == TypedValue::Kind::list) {
        TypedValue out;
        out.kind = TypedValue::Kind::list;
        // A list uses up no name, so `k` stays the same: "hops.address" takes the address of each
        // hop.
        for (const TypedValue &item : v.items) out.items.push_back(project(item, below, k, keep_outline));
        return out;
    }
    // A value without members, such as that of a field the record lacks, gives an empty value
    // instead of being indexed.
    if (v.kind != TypedValue::Kind::message && v.kind != TypedValue::Kind::group) return TypedValue{};
    // The index from field_path fits here because decode_message and decode_group make one member
    // per declared item, in declaration order.
    const auto &[name, member] = v.members[below[k]];
    TypedValue inner = project(member, below, k + 1, keep_outline);
    if (!keep_outline) return inner;
    TypedValue out;
    out.kind = v.kind;
    out.message = v.message;
    out.members.emplace_back(name, std::move(inner));
    return out;
}

// ".port" of "src.port": what a text line shows after the field's name.
std::string path_rest(const Filter &filter) {
    // For "src.port" the dot is at 3 and the rest is ".port"; for "src" there is none and the rest
    // is empty.
    const size_t dot = filter.path.find('.');
    return dot == std::string::npos ? "" : filter.path.substr(dot);
}

}  // namespace

void list_schema_text(Output &out, const uint8_t *array, size_t size, const Format &f, const Filter &filter,
                      const Message &m, const Place &place) {
    const uint32_t count = tlv::arrays::read_count(array, f.net);
    out.text(place.title());
    out.format("message %s: layout %s, %s order%s, %zu bytes, %u element%s\n", m.name.c_str(),
               layout_name(f.layout), order_name(f), f.legacy ? " (legacy form)" : "", size, count,
               count == 1 ? "" : "s");
    MessageMapper mapper(m);
    std::string line;
    walk(array, f, [&](const Element &e) {
        size_t item = 0;
        uint64_t position = 0;
        TypedValue value;
        std::string note;
        // Runs before the filter on purpose: the mapper follows order and array positions through
        // every element. Were filtered ones skipped first, an element out of order could appear as
        // mapped.
        const bool mapped = mapper.map(e, f, 0, &item, &position, &value, &note);
        if (filter.active && e.type != filter.type) return true;
        line = "  [" + std::to_string(e.index) + "] offset " + std::to_string(e.offset) + ": ";
        if (mapped) {
            const Item &it = m.items[item];
            line += it.name();
            if (!it.is_group() && it.field().repeat != Repeat::one) line += "[" + std::to_string(position) + "]";
            // Text shows the bare member, without the groups and messages around it, because the
            // path before the equals sign already names them.
            line += path_rest(filter) + " = " + render_text(project(value, filter.below, 0, false));
        } else {
            line += render_raw_text(RawElement{e, f, note});
        }
        line += '\n';
        out.text(line);
        return true;
    });
}

void list_schema_json(Output &out, const uint8_t *array, const Format &f, const Filter &filter, const Message &m,
                      const Place &place) {
    // The whole record is decoded before the filter applies, so notes and positions are the same
    // with and without it.
    TypedValue record = decode_message(array, f, m, 0);
    std::string text = "{" + place.members("@") + "\"@message\":" + json_string(m.name) + ",\"@layout\":\"" + layout_name(f.layout) +
                       "\",\"@byte_order\":\"" + order_name(f) + "\"";
    if (f.legacy) text += ",\"@legacy\":true";
    if (filter.active) {
        // Goes backwards because erasing shifts only the members after i. record.members thus
        // still matches m.items at every index yet to be visited.
        for (size_t i = m.items.size(); i-- > 0;)
            if (m.items[i].number() != filter.type) record.members.erase(record.members.begin() + static_cast<long>(i));
        for (size_t i = record.raw.size(); i-- > 0;)
            if (record.raw[i].element.type != filter.type) record.raw.erase(record.raw.begin() + static_cast<long>(i));
        // Only the filtered field is left here. Its first name was matched by type, so `below`
        // starts inside its value.
        for (auto &member : record.members) member.second = project(member.second, filter.below, 0, true);
    }
    // The members above end without a comma; one is added only when fields or raw elements follow,
    // or the object would not be valid JSON.
    if (!record.members.empty() || !record.raw.empty()) text += ',';
    render_json_members(record, &text);
    text += "}\n";
    out.text(text);
}

}  // namespace tlvdump
