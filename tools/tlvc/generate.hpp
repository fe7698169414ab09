// SPDX-License-Identifier: MIT
// The generators: each prints one part of the output from the plan of a
// file.  Output depends on the schema only (no dates, paths or
// environment), so the same input gives the same bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../schema/loader.hpp"
#include "../schema/model.hpp"
#include "plan.hpp"
#include "printer.hpp"

namespace tlv::tlvc {

// A condition known at generation time, as a C constant.
inline const char *c_flag(bool b) { return b ? "1" : "0"; }

// NAME.tlv.h: structures, table declarations, prototypes, C++ bindings.
std::string generate_header(const FilePlan &plan);
// NAME.tlv.c: the tables, then the compiled codecs.
std::string generate_source(const FilePlan &plan);

// Parts of NAME.tlv.c, one generator each.
void print_tables(Printer &p, const FilePlan &plan);
void print_encoders(Printer &p, const FilePlan &plan);
void print_decoders(Printer &p, const FilePlan &plan);

// The prototypes of the nesting levels of a message's codecs, which the
// generated sources declare for their own messages and for the imported
// messages they hold.
void print_level_prototypes(Printer &p, const MessagePlan &m);

// A function's definition: a blank line, `comment` (when given), the
// signature, `body` printed one step in, the closing brace.
void print_definition(Printer &p, const Function &f, const std::function<void()> &body,
                      const char *comment = nullptr);

// The file's messages, each after the messages it holds by value.
std::vector<const schema::Message *> declaration_order(const schema::SchemaFile &file);

// A doc comment from schema doc lines (nothing when there are none).
void print_doc_comment(Printer &p, const std::vector<std::string> &lines);

}  // namespace tlv::tlvc
