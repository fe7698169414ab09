// SPDX-License-Identifier: MIT
// Whether records survive a change of schema: compares an old and a new
// version of a schema by what travels (type numbers, value lengths, element
// counts, byte orders, nested arrays) and lists every change that a reader
// or writer still running the old version would not survive.
//
// "Old readers" decode records of new writers; "old writers" make records
// that new readers decode (records kept in files included).  Names, doc
// comments, the order of the fields and init functions do not travel.
#pragma once

#include <string>
#include <vector>

#include "diagnostics.hpp"
#include "loader.hpp"

namespace tlv::schema {

// One change: where it is (in the new file, or in the old one for what the
// new file no longer has) and what it does.  A change that breaks neither
// side renames a field, group or member: records stay, the names of the
// generated code and of tlvdump's JSON change.
struct Change {
    Location where;
    std::string message;  // names the item in both files; ends with the side it breaks
    bool breaks_old_readers = false;
    bool breaks_old_writers = false;
};

// Compares the messages of `old_schema`'s main file with those of the same
// name in `new_schema`, and the messages their fields reach; every change
// that breaks a side, and every rename.  Both schemas are loaded and
// checked without errors.
std::vector<Change> compare_versions(const Schema &old_schema, const Schema &new_schema);

}  // namespace tlv::schema
