// SPDX-License-Identifier: MIT
// The generators: each walks the checked model and returns the text of one
// part of the output.  Output depends on the schema only (no dates, paths
// or environment), so the same input gives the same bytes.
#pragma once

#include <string>
#include <vector>

#include "../schema/loader.hpp"
#include "../schema/model.hpp"

namespace tlv::tlvc {

// NAME.tlv.h: structures, table declarations, prototypes, C++ bindings.
std::string generate_header(const schema::SchemaFile &file);
// NAME.tlv.c: the tables, then the compiled codecs.
std::string generate_source(const schema::SchemaFile &file);

// Parts of NAME.tlv.c, one generator each.
std::string generate_tables(const schema::SchemaFile &file);
std::string generate_encoders(const schema::SchemaFile &file);
std::string generate_decoders(const schema::SchemaFile &file);

// The prototypes of the nesting levels of a message's codecs, which the
// generated sources declare for their own messages and for the imported
// messages they hold.
std::string level_prototypes(const schema::Message &m);

// The file's messages, each after the messages it holds by value.
std::vector<const schema::Message *> declaration_order(const schema::SchemaFile &file);

// A doc comment from schema doc lines, indented; empty when there are none.
std::string doc_comment(const std::vector<std::string> &lines, const std::string &indent);

}  // namespace tlv::tlvc
