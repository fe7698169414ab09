// SPDX-License-Identifier: MIT
// The names that tlvc's output declares for a message outside its
// structure: functions, the table and its type, the entries macro, the
// accessors and the file-scope helpers of NAME.tlv.c.  The checker refuses
// a schema in which two of them (or one of them and a callback) meet.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"

namespace tlv::schema {

// Each name a message brings to file scope: the structure tag first.  The
// count filler's names are reserved for every message, also for those
// without count members, which have none.
std::vector<std::string> generated_names(const Message &m);

// The macro with the number of the message's table entries: "ROUTE_ENTRIES".
std::string entries_macro(const Message &m);

}  // namespace tlv::schema
