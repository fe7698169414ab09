// SPDX-License-Identifier: MIT
#include "diagnostics.hpp"

namespace tlv::schema {

void Diagnostics::print(std::ostream &out) const {
    for (const Diagnostic &d : list_)
        out << d.where.file << ':' << d.where.line << ':' << d.where.column << ": " << d.message
            << '\n';
}

}  // namespace tlv::schema
