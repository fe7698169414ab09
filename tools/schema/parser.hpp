// SPDX-License-Identifier: MIT
// The hand-written recursive-descent parser of one schema file.  Every
// syntax error is reported (the parser skips to the end of the declaration
// and goes on), so one run lists all of a file's errors.
#pragma once

#include <string>

#include "diagnostics.hpp"
#include "model.hpp"

namespace tlv::schema {

// Parses `text`, the contents of the file `path`, into `out` (imports not
// yet resolved, names not yet checked).
void parse(const std::string &path, const std::string &text, SchemaFile &out,
           Diagnostics &diagnostics);

}  // namespace tlv::schema
