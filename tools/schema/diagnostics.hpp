// SPDX-License-Identifier: MIT
// Where a schema construct was written, and the errors found in schema
// files, reported like a compiler's: "file:line:column: message".
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tlv::schema {

struct Location {
    std::string file;
    int line = 1;
    int column = 1;
};

// A name as messages quote it: 'name'.
inline std::string quote_name(const std::string &name) { return "'" + name + "'"; }

// A place as messages name it: file:line:column.
inline std::string place(const Location &where) {
    return where.file + ":" + std::to_string(where.line) + ":" + std::to_string(where.column);
}

struct Diagnostic {
    Location where;
    std::string message;
};

// Collects every error of a run, in the order found.
class Diagnostics {
public:
    void error(const Location &where, std::string message) {
        list_.push_back(Diagnostic{where, std::move(message)});
    }
    bool empty() const { return list_.empty(); }
    const std::vector<Diagnostic> &list() const { return list_; }
    void print(std::ostream &out) const;

private:
    std::vector<Diagnostic> list_;
};

}  // namespace tlv::schema
