// SPDX-License-Identifier: MIT
#include "keywords.hpp"

#include <algorithm>
#include <iterator>

namespace tlv::schema {

namespace {

// Sorted, for the binary search.
const char *const kReserved[] = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128",
    "_Decimal32", "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Pragma",
    "_Static_assert", "_Thread_local", "alignas", "alignof", "and", "and_eq", "asm", "auto",
    "bitand", "bitor", "bool", "break", "case", "catch", "char", "char16_t", "char32_t",
    "char8_t", "class", "co_await", "co_return", "co_yield", "compl", "concept", "const",
    "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype", "default",
    "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
    "false", "float", "for", "friend", "goto", "if", "inline", "int", "int16_t", "int32_t",
    "int64_t", "int8_t", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "restrict", "return", "short", "signed", "size_t",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template",
    "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "typeof", "typeof_unqual", "uint16_t", "uint32_t", "uint64_t", "uint8_t", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
};

// Compares a table entry with the name sought; the entry is on the left because that is how
// std::lower_bound calls its comparison. The order is by character code, which puts entries
// starting with an underscore before the lowercase ones. A new entry placed out of that order
// could be missed.
struct Less {
    bool operator()(const char *a, const std::string &b) const { return b.compare(a) > 0; }
};

}  // namespace

bool is_reserved_word(const std::string &name) {
    // The search gives the first entry not less than the name, which need not equal it: `int3`
    // lands on `int32_t` and is no match. A name sorting after `xor_eq` lands on the end, which
    // must be ruled out before the entry is read.
    const auto it = std::lower_bound(std::begin(kReserved), std::end(kReserved), name, Less{});
    return it != std::end(kReserved) && name == *it;
}

}  // namespace tlv::schema
