// SPDX-License-Identifier: MIT
// Loads a schema file and, once each, every file it imports, directly or
// not.  An import is looked for beside the importing file, then in the
// include directories in their order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics.hpp"
#include "model.hpp"

namespace tlv::schema {

// Reads a whole file; false when it cannot be read.
using FileReader = std::function<bool(const std::string &path, std::string *text)>;

// Reads from the file system.
bool read_file(const std::string &path, std::string *text);

struct Schema {
    std::vector<std::unique_ptr<SchemaFile>> files;  // imports first, the main file last
    const SchemaFile *main = nullptr;
    bool unreadable_import = false;  // an import could not be read (a usage error)
};

// Loads `path` and its imports into `out`; errors go to `diagnostics`.
// Returns false when the main file cannot be read (a usage error).
bool load(const std::string &path, const std::vector<std::string> &include_dirs,
          const FileReader &reader, Schema &out, Diagnostics &diagnostics);

}  // namespace tlv::schema
