// SPDX-License-Identifier: MIT
// A small strict JSON reader for tests: the whole text must be one JSON
// value (RFC 8259 grammar: no trailing commas, no leading zeros, no control
// characters in strings, nothing after the value).  Numbers keep their text
// so that large integers compare exactly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tlvtest::json {

// A parsed value as a tree. kind decides which other field holds the content, and the accessors
// that return content throw std::runtime_error on a different kind, so a test meets a wrong shape
// as a failure, not as a default value.
struct Value {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool flag = false;
    std::string text;  // the number's digits, or the decoded string
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // The reference points into this tree, so the Value it was taken from must outlive it.
    const Value &operator[](const std::string &key) const {
        const auto it = members.find(key);
        if (kind != object || it == members.end()) throw std::runtime_error("no member " + key);
        return it->second;
    }
    const Value &operator[](size_t i) const {
        if (kind != array || i >= items.size()) throw std::runtime_error("no item " + std::to_string(i));
        return items[i];
    }
    bool has(const std::string &key) const { return kind == object && members.count(key) != 0; }
    // Accepts digits alone: -1, 1.5 and 1e3 are refused although they are valid JSON numbers.
    // Above 2^64 - 1 std::stoull throws std::out_of_range, which is not a std::runtime_error.
    uint64_t integer() const {
        if (kind != number || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("not a non-negative integer: " + text);
        return std::stoull(text);
    }
    const std::string &str() const {
        if (kind != string) throw std::runtime_error("not a string");
        return text;
    }
};

// Recursive descent over a single cursor, i_. value() picks a method by the first character,
// object() and array() call value() again for their contents, and a method that returns leaves i_
// just past what it consumed.
class Reader {
public:
    explicit Reader(const std::string &text) : s_(text) {}

    // Throws std::runtime_error with the position on any departure from the
    // grammar.
    Value document() {
        Value v = value();
        space();
        if (i_ != s_.size()) fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string &what) {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(i_));
    }
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Looks without consuming. The end check here lets callers test the next character without a
    // bounds check of their own; truncated text ends in an exception.
    char peek() {
        if (i_ >= s_.size()) fail("unexpected end");
        return s_[i_];
    }
    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++i_;
    }
    void literal(const char *word) {
        for (const char *p = word; *p != '\0'; ++p) expect(*p);
    }

    Value value() {
        space();
        Value v;
        switch (peek()) {
        case '{': object(&v); break;
        case '[': array(&v); break;
        case '"': v.kind = Value::string; v.text = string(); break;
        case 't': literal("true"); v.kind = Value::boolean; v.flag = true; break;
        case 'f': literal("false"); v.kind = Value::boolean; break;
        // Value starts out as null, so only the word itself has to be consumed.
        case 'n': literal("null"); break;
        // Whatever starts no other value lands here too; number() rejects it with "not a value".
        default: v.kind = Value::number; v.text = number(); break;
        }
        return v;
    }

    void object(Value *v) {
        v->kind = Value::object;
        expect('{');
        space();
        if (peek() == '}') {
            ++i_;
            return;
        }
        for (;;) {
            space();
            const std::string key = string();
            // std::map would silently keep one of two equal keys, so a repeated member is refused
            // before its value is read.
            if (v->members.count(key) != 0) fail("duplicate member " + key);
            space();
            expect(':');
            v->members[key] = value();
            space();
            if (peek() == ',') {
                // The next round must find a quoted key, so {"a":1,} fails at the closing brace.
                ++i_;
                continue;
            }
            expect('}');
            return;
        }
    }

    void array(Value *v) {
        v->kind = Value::array;
        expect('[');
        space();
        if (peek() == ']') {
            ++i_;
            return;
        }
        for (;;) {
            v->items.push_back(value());
            space();
            if (peek() == ',') {
                // The next round must find a value, so [1,] fails at the bracket, which number()
                // refuses.
                ++i_;
                continue;
            }
            expect(']');
            return;
        }
    }

    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            const char c = peek();
            ++i_;
            if (c == '"') return out;
            // The cast matters where char is signed: bytes from 0x80 up would be negative and look
            // like control characters. They are copied through unchanged, without a UTF-8 check.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = peek();
            ++i_;
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                for (int k = 0; k < 4; ++k) {
                    const char h = peek();
                    ++i_;
                    code <<= 4;
                    if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
                    else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
                    else fail("bad \\u escape");
                }
                if (code >= 0x80) fail("non-ASCII \\u escape (not needed by these tests)");
                out += static_cast<char>(code);
                break;
            }
            default: fail("bad escape");
            }
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    std::string number() {
        const size_t start = i_;
        if (peek() == '-') ++i_;
        // A leading zero ends the integer part. For 01 only the 0 is consumed, and the 1 left over
        // makes the caller fail.
        if (peek() == '0') {
            ++i_;
        } else if (digit(peek())) {
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        } else {
            fail("not a value");
        }
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digit(peek())) fail("digit expected after '.'");
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!digit(peek())) fail("digit expected in the exponent");
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        }
        // The text is returned as written, sign and exponent included; nothing is converted or
        // rounded here.
        return s_.substr(start, i_ - start);
    }

    // A reference, not a copy: the string passed to the constructor must outlive the Reader.
    const std::string &s_;
    size_t i_ = 0;
};

// The Reader lives only for this statement, and the returned Value owns its strings, so it stays
// valid after text is gone.
inline Value parse(const std::string &text) { return Reader(text).document(); }

}  // namespace tlvtest::json
