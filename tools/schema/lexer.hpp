// SPDX-License-Identifier: MIT
// Splits a schema file into tokens: names, numbers, strings, punctuation and
// doc comments ("///" lines); other comments ("//", "/* */") are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics.hpp"

namespace tlv::schema {

enum class Token { name, number, string, punct, doc, end };

struct Lexeme {
    Token kind;
    std::string text;     // the name, the string's contents, the punctuation, the doc line
    uint64_t number = 0;  // a number's value (saturated; `too_big` says so)
    bool too_big = false;
    Location where;
};

// Every token of `text`, ending with Token::end.  Characters that start no
// token are reported and skipped.
std::vector<Lexeme> tokenize(const std::string &file, const std::string &text,
                             Diagnostics &diagnostics);

}  // namespace tlv::schema
