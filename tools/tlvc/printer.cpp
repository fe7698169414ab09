// SPDX-License-Identifier: MIT
#include "printer.hpp"

#include <stdexcept>

namespace tlv::tlvc {

void Printer::outdent() {
    // Checked before subtracting, so a refused call leaves the indentation unchanged.
    if (indent_ < 4) throw std::logic_error("printer: outdent below the left margin");
    indent_ -= 4;
}

void Printer::write(std::string_view s) {
    while (!s.empty()) {
        const size_t eol = s.find('\n');
        const std::string_view line = s.substr(0, eol == std::string_view::npos ? s.size() : eol + 1);
        // An empty line gets no trailing spaces. At indentation 4, "a\n\nb" becomes "    a\n\n
        // b", and the next write continues the line of b.
        if (line_start_ && line != "\n") out_.append(static_cast<size_t>(indent_), ' ');
        out_.append(line);
        line_start_ = line.back() == '\n';
        s.remove_prefix(line.size());
    }
}

void Printer::print(std::string_view text, const Vars &vars) {
    for (;;) {
        const size_t open = text.find('$');
        if (open == std::string_view::npos) break;
        const size_t close = text.find('$', open + 1);
        if (close == std::string_view::npos) throw std::logic_error("printer: unclosed $ in the text");
        // Literal text goes through write() for its indentation; it is already appended if the
        // name then turns out to have no value.
        write(text.substr(0, open));
        const std::string_view name = text.substr(open + 1, close - open - 1);
        if (name.empty()) {
            write("$");
        } else {
            const auto it = vars.find(name);
            if (it == vars.end()) throw std::logic_error("printer: no value for $" + std::string(name) + "$");
            // A value lands inside a line: it starts no indentation of its own.
            if (!it->second.empty() && it->second[0] != '\n' && line_start_) out_.append(static_cast<size_t>(indent_), ' ');
            out_.append(it->second);
            // An empty value leaves line_start_ alone, so text after it at the start of a line is
            // still indented.
            if (!it->second.empty()) line_start_ = it->second.back() == '\n';
        }
        text.remove_prefix(close + 1);
    }
    // What follows the last placeholder, or the whole text if there was none.
    write(text);
}

}  // namespace tlv::tlvc
