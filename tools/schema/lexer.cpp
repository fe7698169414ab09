// SPDX-License-Identifier: MIT
#include "lexer.hpp"

#include <cctype>

namespace tlv::schema {

namespace {

// Turns schema text into a flat list of lexemes in one forward pass. run() alternates between
// skipping blanks and comments, during which doc comments are still added to the list, and reading
// one token chosen by its first character. The helpers share a read position and a location that
// advance() moves together, so characters must be consumed through it to keep reported positions
// right. Errors go to the diagnostics and scanning continues, so the list is closed by an end
// token even for broken input.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool name_char(char c) { return name_start(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

class Lexer {
public:
    Lexer(const std::string &file, const std::string &text, Diagnostics &d)
        : text_(text), diagnostics_(d) {
        here_.file = file;
    }

    std::vector<Lexeme> run() {
        std::vector<Lexeme> out;
        for (;;) {
            skip_space_and_comments(out);
            if (at_end()) break;
            out.push_back(next());
        }
        out.push_back(Lexeme{Token::end, "", 0, false, here_});
        return out;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    // Gives NUL past the end, so lookahead needs no bounds test. A real NUL byte in the text reads
    // the same, which is why the loops also test at_end().
    char peek(size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void advance() {
        if (text_[pos_] == '\n') {
            ++here_.line;
            here_.column = 1;
        } else {
            ++here_.column;
        }
        ++pos_;
    }

    void skip_space_and_comments(std::vector<Lexeme> &out) {
        while (!at_end()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '/' && peek(1) == '/') {
                line_comment(out);
            } else if (c == '/' && peek(1) == '*') {
                block_comment();
            } else {
                return;
            }
        }
    }

    void line_comment(std::vector<Lexeme> &out) {
        const Location start = here_;
        // Exactly three slashes make a doc comment; a row of four or more is an ordinary one. The
        // body is collected with its slashes, so `/// size` loses three characters and then one
        // space, leaving `size`.
        const bool doc = peek(2) == '/' && peek(3) != '/';
        std::string body;
        while (!at_end() && peek() != '\n') {
            body += peek();
            advance();
        }
        if (!doc) return;
        body.erase(0, 3);
        if (!body.empty() && body[0] == ' ') body.erase(0, 1);
        while (!body.empty() && (body.back() == '\r' || body.back() == ' ')) body.pop_back();
        out.push_back(Lexeme{Token::doc, body, 0, false, start});
    }

    void block_comment() {
        const Location start = here_;
        // Both characters of the opener are consumed first, or its own star followed by a slash
        // would already close the comment.
        advance();
        advance();
        while (!at_end() && !(peek() == '*' && peek(1) == '/')) advance();
        if (at_end()) {
            diagnostics_.error(start, "comment not closed");
            return;
        }
        advance();
        advance();
    }

    Lexeme next() {
        const Location start = here_;
        const char c = peek();
        if (name_start(c)) return name(start);
        if (digit(c)) return number(start);
        if (c == '"') return string(start);
        advance();
        // Searching a std::string does not match its terminator, so a NUL byte in the text falls
        // through to the error.
        if (std::string("{}[]();,=").find(c) != std::string::npos)
            return Lexeme{Token::punct, std::string(1, c), 0, false, start};
        diagnostics_.error(start, std::string("unexpected character ") + quoted(c));
        return Lexeme{Token::punct, "?", 0, false, start};
    }

    static std::string quoted(char c) {
        // The unsigned value keeps both table indexes within 0 to 15: a byte of value 195 gives 12
        // and 3, printed as 0xc3.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isprint(u) != 0) return std::string("'") + c + "'";
        static const char hex[] = "0123456789abcdef";
        return std::string("0x") + hex[u >> 4] + hex[u & 15];
    }

    Lexeme name(const Location &start) {
        std::string s;
        while (!at_end() && name_char(peek())) {
            s += peek();
            advance();
        }
        return Lexeme{Token::name, s, 0, false, start};
    }

    Lexeme number(const Location &start) {
        Lexeme out{Token::number, "", 0, false, start};
        unsigned base = 10;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            base = 16;
            advance();
            advance();
        }
        bool any = false;
        while (!at_end() && std::isalnum(static_cast<unsigned char>(peek())) != 0) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(peek())));
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f' && base == 16) d = static_cast<unsigned>(c - 'a' + 10);
            else {
                // The rest of the word is dropped, so `12ab` gives one error and the value 12,
                // with no stray name after it.
                diagnostics_.error(here_, std::string("invalid digit '") + peek() + "' in number");
                while (!at_end() && name_char(peek())) advance();
                return out;
            }
            any = true;
            // Tested before multiplying so that the value cannot wrap. In base 10,
            // 1844674407370955161 followed by 5 gives exactly UINT64_MAX and fits; followed by 6
            // it sets too_big, which is not cleared by later digits.
            if (out.number > (UINT64_MAX - d) / base) out.too_big = true;
            else out.number = out.number * base + d;
            out.text += peek();
            advance();
        }
        if (!any) diagnostics_.error(start, "number without digits");
        return out;
    }

    Lexeme string(const Location &start) {
        advance();
        std::string s;
        while (!at_end() && peek() != '"' && peek() != '\n') {
            s += peek();
            advance();
        }
        // The newline is left unread, and the characters before it still form a string token. A
        // backslash has no special meaning, so a string cannot contain a quote.
        if (at_end() || peek() != '"') {
            diagnostics_.error(start, "string not closed on its line");
        } else {
            advance();
        }
        return Lexeme{Token::string, s, 0, false, start};
    }

    const std::string &text_;
    Diagnostics &diagnostics_;
    size_t pos_ = 0;
    Location here_;
};

}  // namespace

std::vector<Lexeme> tokenize(const std::string &file, const std::string &text,
                             Diagnostics &diagnostics) {
    return Lexer(file, text, diagnostics).run();
}

}  // namespace tlv::schema
