// SPDX-License-Identifier: MIT
// The schema that --schema names, loaded with the schema library that tlvc
// uses, and the message whose records tlvdump reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "array/format.hpp"
#include "loader.hpp"
#include "model.hpp"

namespace tlvdump {

struct RecordSchema {
    tlv::schema::Schema schema;
    const tlv::schema::Message *message = nullptr;
};

// Loads and checks `path` (imports beside it) and picks the message named
// `name`, or when `name` is empty the main file's only message that no other
// message of it holds.  With several such messages and `need_message`
// false, `out->message` stays null.  False with the reason: the schema's errors as
// "file:line:column: message" lines, or what is wrong with the name.
// `reader` reads the schema files (the file system's, unless a caller
// serves them from memory).
[[nodiscard]] bool load_record_schema(const std::string &path, const std::string &name, bool need_message,
                                      RecordSchema *out, std::string *error,
                                      const tlv::schema::FileReader &reader = tlv::schema::read_file);

// The message named `name` anywhere in the schema, or null.
const tlv::schema::Message *find_message(const tlv::schema::Schema &schema, const std::string &name);

// A dotted path of field names, "src.port" or "hops.address": each name
// after the first is a field of the message (or a member of the group)
// that the name before it has as its type.  Gives the first name's TLV
// type and the item indexes of the names after it; false with what is
// wrong ("message route has no field 'srcc'", "port is a u16: it has no
// fields").
[[nodiscard]] bool field_path(const tlv::schema::Message &m, const std::string &path, uint32_t *type,
                              std::vector<size_t> *below, std::string *error);

// The format a message's array travels in: layout 16 in its byte order.
Format message_format(const tlv::schema::Message &m);

}  // namespace tlvdump
