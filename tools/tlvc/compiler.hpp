// SPDX-License-Identifier: MIT
// One run of tlvc over its arguments: load, check, generate, write.  The
// file system is reached through the reader and writer given, so the fuzz
// target runs the whole compiler in memory.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../schema/loader.hpp"

namespace tlv::tlvc {

// Writes a whole file; false when it cannot be written.
using FileWriter = std::function<bool(const std::string &path, const std::string &text)>;

// Writes to the file system.  A file that already holds `text` is not
// rewritten, only given the current time: its contents stay, and build
// tools that compare times see it as newer than the schema.
bool write_file(const std::string &path, const std::string &text);

// Exit statuses.
constexpr int kOk = 0;
constexpr int kSchemaErrors = 1;
constexpr int kUsageError = 2;

// Runs tlvc with its arguments (argv[0] excluded); messages go to `err`,
// --help and --version to `out`.
int run(const std::vector<std::string> &args, const schema::FileReader &reader,
        const FileWriter &writer, std::ostream &out, std::ostream &err);

}  // namespace tlv::tlvc
