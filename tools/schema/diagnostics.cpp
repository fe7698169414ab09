// SPDX-License-Identifier: MIT
#include "diagnostics.hpp"

#include <algorithm>
#include <tuple>

namespace tlv::schema {

// Prints the collected errors grouped by file and ordered by position, sorting a copy so that the
// list keeps the order found.
void Diagnostics::print(std::ostream &out) const {
    // Files in the order they were first reported, then by position.
    std::vector<std::string> files;
    for (const Diagnostic &d : list_)
        if (std::find(files.begin(), files.end(), d.where.file) == files.end()) files.push_back(d.where.file);
    std::vector<Diagnostic> sorted = list_;
    auto rank = [&files](const Diagnostic &d) {
        return std::make_tuple(std::find(files.begin(), files.end(), d.where.file) - files.begin(),
                               d.where.line, d.where.column);
    };
    // The sort is stable so that errors at the same file, line and column stay in the order in
    // which they were found.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&rank](const Diagnostic &a, const Diagnostic &b) { return rank(a) < rank(b); });
    for (const Diagnostic &d : sorted)
        out << d.where.file << ':' << d.where.line << ':' << d.where.column << ": " << d.message
            << '\n';
}

}  // namespace tlv::schema
