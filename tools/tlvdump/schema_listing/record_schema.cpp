// SPDX-License-Identifier: MIT
#include "schema_listing/record_schema.hpp"

#include <set>
#include <sstream>

#include "checker.hpp"

namespace tlvdump {

using tlv::schema::Item;
using tlv::schema::Message;

namespace {

using tlv::schema::Field;

// The main file's messages that no message of the main file holds.
std::vector<const Message *> roots(const tlv::schema::SchemaFile &file) {
    // A message that holds itself is not counted as held, so a recursive message can still be
    // chosen as the root.
    std::set<const Message *> held;
    for (const auto &m : file.messages)
        for (const Item &item : m->items)
            if (!item.is_group() && item.field().type.message != nullptr && item.field().type.message != m.get())
                held.insert(item.field().type.message);
    std::vector<const Message *> out;
    for (const auto &m : file.messages)
        if (held.count(m.get()) == 0) out.push_back(m.get());
    return out;
}

// Lists held messages as well as roots, since --message may name either.
std::string names(const tlv::schema::SchemaFile &file) {
    std::string out;
    for (const auto &m : file.messages) out += (out.empty() ? "" : ", ") + m->name;
    return out;
}

}  // namespace

// Searches imported files too, in the order of schema.files; the first match wins. The pointer
// belongs to the schema and is valid only while that lives.
const Message *find_message(const tlv::schema::Schema &schema, const std::string &name) {
    for (const auto &file : schema.files)
        for (const auto &m : file->messages)
            if (m->name == name) return m.get();
    return nullptr;
}

bool load_record_schema(const std::string &path, const std::string &name, bool need_message, RecordSchema *out,
                        std::string *error, const tlv::schema::FileReader &reader) {
    tlv::schema::Diagnostics diagnostics;
    if (!tlv::schema::load(path, {}, reader, out->schema, diagnostics)) {
        *error = "cannot read the schema '" + path + "'";
        return false;
    }
    tlv::schema::check(out->schema, diagnostics);
    // Anything that load or check reported refuses the schema, even when load itself returned
    // true.
    if (!diagnostics.empty()) {
        std::ostringstream text;
        diagnostics.print(text);
        *error = text.str();
        while (!error->empty() && error->back() == '\n') error->pop_back();
        return false;
    }
    const tlv::schema::SchemaFile &main = *out->schema.main;
    if (!name.empty()) {
        // A given name may come from an import, while the choice without a name below looks at the
        // main file alone.
        out->message = find_message(out->schema, name);
        if (out->message == nullptr) *error = "the schema '" + path + "' has no message '" + name + "'";
        return out->message != nullptr;
    }
    const std::vector<const Message *> candidates = roots(main);
    if (candidates.size() == 1) {
        out->message = candidates[0];
        return true;
    }
    if (main.messages.empty()) {
        *error = "the schema '" + path + "' has no messages";
        return false;
    }
    // Here success leaves out->message null, so a caller that passes need_message false must test
    // it before use.
    if (!need_message) return true;
    *error = "the schema '" + path + "' has several messages (" + names(main) + "): name one with --message";
    return false;
}

bool field_path(const Message &m, const std::string &path, uint32_t *type, std::vector<size_t> *below,
                std::string *error) {
    std::vector<std::string> names;
    // Splits at each dot and keeps empty names: "a..b" gives "a", "" and "b". There is always at
    // least one name, so the loop below sets *type whenever the path is accepted.
    for (size_t start = 0;;) {
        const size_t dot = path.find('.', start);
        names.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // At most one of `message` and `group` is set at a time. Both are null after a field without
    // fields of its own, and a further name is then refused.
    const Message *message = &m;  // where the next name is looked up, or
    const tlv::schema::Group *group = nullptr;  // this group's members
    below->clear();
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string &name = names[k];
        // This cannot happen at k = 0, because `message` starts as &m, so names[k - 1] exists.
        if (message == nullptr && group == nullptr) {
            *error = names[k - 1] + " has no fields of its own";
            return false;
        }
        size_t i = 0;
        const Item *item = nullptr;
        const Field *member = nullptr;
        if (group != nullptr) {
            while (i < group->members.size() && group->members[i].name != name) ++i;
            if (i == group->members.size()) {
                *error = "group " + group->name + " has no member '" + name + "'";
                return false;
            }
            // `item` stays null for a group's member. That is harmless below: a group is entered
            // only after the first name, so k is above 0 and item->number() is not reached.
            member = &group->members[i];
        } else {
            while (i < message->items.size() && message->items[i].name() != name) ++i;
            if (i == message->items.size()) {
                *error = "message " + message->name + " has no field " +
                         (names.size() == 1 ? "of that name" : "'" + name + "'");
                return false;
            }
            item = &message->items[i];
        }
        // The first name gives a TLV type, the later ones indexes. For "src.port", with src
        // numbered 3 and port its second member, *type is 3 and `below` is {1}.
        if (k == 0) *type = static_cast<uint32_t>(item->number());
        else below->push_back(i);
        // Null only when the name is a group item; the next name is then looked up among that
        // group's members.
        const Field *field = member != nullptr ? member : item->is_group() ? nullptr : &item->field();
        group = field == nullptr ? &item->group() : nullptr;
        // A user field ends the path whatever its declared type, as decode_field keeps its value
        // as plain bytes without members.
        message = field != nullptr && !field->user && field->type.kind == tlv::schema::TypeRef::Kind::message
                      ? field->type.message
                      : nullptr;
    }
    return true;
}

Format message_format(const Message &m) {
    Format f;
    // Any order other than host is read as network order; the other settings keep Format's
    // defaults.
    f.net = m.order != tlv::schema::Order::host;
    return f;
}

}  // namespace tlvdump
