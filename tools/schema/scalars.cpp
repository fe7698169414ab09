// SPDX-License-Identifier: MIT
// The scalar types of the schema language, and how a type is written.
#include <cstring>

#include "model.hpp"

namespace tlv::schema {

namespace {

// Answers scalar lookups from one constant table: an enum value is cast to a row index to get a
// name, C type or size, and a name is searched for and its row index cast back to the enum.
struct ScalarInfo {
    const char *name;
    const char *c_type;
    int size;
};

// Row order must match the enumerator order of Scalar, since both directions cast between the two;
// a misplaced row would silently give a field another type's size.
constexpr ScalarInfo kScalars[] = {
    {"u8", "uint8_t", 1},   {"i8", "int8_t", 1},   {"u16", "uint16_t", 2}, {"i16", "int16_t", 2},
    {"u32", "uint32_t", 4}, {"i32", "int32_t", 4}, {"u64", "uint64_t", 8}, {"i64", "int64_t", 8},
    {"f32", "float", 4},    {"f64", "double", 8},
};

}  // namespace

const char *scalar_name(Scalar s) { return kScalars[static_cast<int>(s)].name; }
const char *c_type(Scalar s) { return kScalars[static_cast<int>(s)].c_type; }
int scalar_size(Scalar s) { return kScalars[static_cast<int>(s)].size; }

std::string type_name(const TypeRef &t) {
    switch (t.kind) {
    case TypeRef::Kind::scalar: return scalar_name(t.scalar);
    case TypeRef::Kind::bytes: return "bytes[" + std::to_string(t.size) + "]";
    case TypeRef::Kind::string: return "string[" + std::to_string(t.size) + "]";
    case TypeRef::Kind::message: return t.message_name;
    }
    return "";
}

bool scalar_from_name(const std::string &name, Scalar *out) {
    for (size_t i = 0; i < sizeof kScalars / sizeof kScalars[0]; ++i) {
        if (name == kScalars[i].name) {
            *out = static_cast<Scalar>(i);
            return true;
        }
    }
    // An unknown name leaves *out untouched.
    return false;
}

}  // namespace tlv::schema
