// SPDX-License-Identifier: MIT
// The text the generators write, built through one object that owns the
// indentation and the substitution of names: a generator writes its code
// as it will read, with $name$ where a value goes, and nests blocks with
// indent()/outdent() instead of counting spaces.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tlv::tlvc {

class Printer {
public:
    using Vars = std::map<std::string, std::string, std::less<>>;

    // Appends `text`, each $name$ replaced by the value of `name` in `vars`
    // (and $$ by a $), each line that has text begun at the current
    // indentation.  A value is written as it is: its own line breaks get no
    // indentation.  A name without a value is the generator's error
    // (std::logic_error).
    void print(std::string_view text, const Vars &vars = {});

    // Appends `text` as it is, with no substitution (text from the schema,
    // such as doc comments), indented as print() indents.
    void raw(std::string_view text) { write(text); }

    // Four spaces more (or less) at the start of the lines that follow.
    void indent() { indent_ += 4; }
    void outdent();

    // indent() for the lifetime of the object.
    class Block {
    public:
        explicit Block(Printer &p) : p_(p) { p_.indent(); }
        ~Block() { p_.outdent(); }
        Block(const Block &) = delete;
        Block &operator=(const Block &) = delete;

    private:
        Printer &p_;
    };

    const std::string &text() const { return out_; }

private:
    void write(std::string_view s);

    std::string out_;
    int indent_ = 0;
    bool line_start_ = true;
};

}  // namespace tlv::tlvc
