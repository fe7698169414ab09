// SPDX-License-Identifier: MIT
// Names that a generated C or C++ declaration cannot use: keywords, and the
// names that the headers the generated code includes (<stdint.h>,
// <string.h>, <arpa/inet.h> and libtlv's, and from C++ <tlv/tlv.hpp> with
// the C library headers it brings in) declare or define as macros.
#pragma once

#include <string>

namespace tlv::schema {

// What a name already is to the generated code.
enum class ReservedName {
    none,
    keyword,         // of C (C99 to C23) or C++ (up to C++20)
    type_name,       // a typedef of the C library: uint32_t, size_t, FILE
    macro,           // a macro of those headers: NULL, INADDR_ANY, s6_addr, linux
    library_name,    // a function, object, structure tag or enumeration constant: memset, stat
    cxx_namespace,   // std, tlv
    libtlv,          // the tlv_, tlvu_ and tlvc_ prefixes (any case)
    implementation,  // "__" anywhere or "_" and a capital letter first
    entry_point,     // main
};

// Where a schema name goes in the generated code.
enum class NameScope {
    member,  // a structure member: a field, a group or a group member
    global,  // a structure tag and the prefix of generated names (a message),
             // or a function (a callback)
};

// What `name` is, when that keeps it from being used in `scope`; else
// ReservedName::none.  A member name is free unless it is a keyword, a type
// name, a macro or reserved; a global name must also not be declared by the
// C library or be a C++ namespace.
ReservedName reserved_as(const std::string &name, NameScope scope);

// "a C or C++ keyword", "a C library type name", ...
const char *describe(ReservedName r);

}  // namespace tlv::schema
