// SPDX-License-Identifier: MIT
#include "schema_listing/record_schema.hpp"

#include <set>
#include <sstream>

#include "checker.hpp"

namespace tlvdump {

using tlv::schema::Item;
using tlv::schema::Message;

namespace {

// The main file's messages that no message of the main file holds.
std::vector<const Message *> roots(const tlv::schema::SchemaFile &file) {
    std::set<const Message *> held;
    for (const auto &m : file.messages)
        for (const Item &item : m->items)
            if (!item.is_group && item.field.type.message != nullptr && item.field.type.message != m.get())
                held.insert(item.field.type.message);
    std::vector<const Message *> out;
    for (const auto &m : file.messages)
        if (held.count(m.get()) == 0) out.push_back(m.get());
    return out;
}

std::string names(const tlv::schema::SchemaFile &file) {
    std::string out;
    for (const auto &m : file.messages) out += (out.empty() ? "" : ", ") + m->name;
    return out;
}

}  // namespace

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
    if (!diagnostics.empty()) {
        std::ostringstream text;
        diagnostics.print(text);
        *error = text.str();
        while (!error->empty() && error->back() == '\n') error->pop_back();
        return false;
    }
    const tlv::schema::SchemaFile &main = *out->schema.main;
    if (!name.empty()) {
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
    if (!need_message) return true;
    *error = "the schema '" + path + "' has several messages (" + names(main) + "): name one with --message";
    return false;
}

bool field_type(const Message &m, const std::string &name, uint32_t *type) {
    for (const Item &item : m.items) {
        const bool group = item.is_group;
        if ((group ? item.group.name : item.field.name) != name) continue;
        *type = static_cast<uint32_t>(group ? item.group.number : item.field.number);
        return true;
    }
    return false;
}

Format message_format(const Message &m) {
    Format f;
    f.net = m.order != tlv::schema::Order::host;
    return f;
}

}  // namespace tlvdump
