// SPDX-License-Identifier: MIT
// C expressions for the values of a table entry in generated code: where an
// element lies, its size, its count.  `s` is the structure (a pointer), `k`
// the element index inside array loops.
#pragma once

#include <string>

#include "plan.hpp"

namespace tlv::tlvc {

// The constness of the structure pointer in the function being generated.
enum class Access { read, write };

// The element of entry `e` (`k` in array loops), as a pointer to `target`
// ("const void", "const char", "struct point", ...), for structure `m`.
std::string element_ptr(const Message &m, const Entry &e, Access access);
// The C type of one element of a field: "uint32_t", "char[16]",
// "struct point".
std::string element_c_type(const Field &f);
// sizeof one element, as an int32_t expression.
std::string element_size(const Message &m, const Entry &e);
// Byte offset of element 0 from the structure, for the offset checks (the
// elements of a variable array follow the structure).
std::string element_offset(const Message &m, const Entry &e);
// The number of elements the encoder sends: the count member (of a
// variable array never below 0; a fixed array's is tested with
// count_refused first).
std::string element_count(const Entry &e);
// A fixed array's capacity.
std::string element_capacity(const Entry &e);
// Whether a fixed array's count member lies outside 0 to its capacity,
// which the encoder refuses.
std::string count_refused(const Entry &e);
// A group's length: the sum of its members' sizes.
std::string group_length(const Message &m, const Group &g);
// The pointer type of one element for the entry's kind: "const char *",
// "const struct point *", "const void *" (write: without const).
std::string element_type(const Entry &e, Access access);

}  // namespace tlv::tlvc
