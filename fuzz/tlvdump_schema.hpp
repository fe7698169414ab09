// SPDX-License-Identifier: MIT
// The schema the tlvdump fuzz targets read records by: a field of every
// kind, an imported-style nested message, and a recursive message in host
// order.  Neither "record" nor "node" holds the other, so a document's
// "@message" chooses between them.
#pragma once

#include "schema_listing/record_schema.hpp"

namespace fuzz {

const tlvdump::RecordSchema &tlvdump_schema();

}  // namespace fuzz
