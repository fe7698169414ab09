// SPDX-License-Identifier: MIT
// --records: a stream of records, each checked, listed or converted on its
// own as it is read, so that a stream of any length is read with the
// memory of its longest record.
#pragma once

#include "options.hpp"
#include "output/output.hpp"
#include "schema_listing/record_schema.hpp"

namespace tlvdump {

// Every record of the input, as the options say.  A damaged record is
// reported ("record N at offset X: why") and not listed: a record the
// --schema message's strict decoding refuses, after which reading goes
// on, or a bare array that cannot be read, after which it stops.  Exit
// status: 1 when a record was damaged or the input failed, else 0.
[[nodiscard]] int run_records(const Options &o, const RecordSchema &schema, Output &out);
}  // namespace tlvdump
