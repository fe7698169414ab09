// SPDX-License-Identifier: MIT
// --records and --frames: a stream of records, bare or in frames, each
// checked, listed or converted on its own as it is read, so that a stream
// of any length is read with the memory of its longest record.
#pragma once

#include "options.hpp"
#include "output/output.hpp"
#include "schema_listing/record_schema.hpp"

namespace tlvdump {

// Every record of the input, as the options say.  A damaged record is
// reported ("record N at offset X: why") and not listed: a record the
// --schema message's strict decoding refuses, or one in a sound frame
// that is not an array of the format, after which reading goes on, or a
// bare array that cannot be read, after which it stops.  Damaged bytes
// between frames are reported as "at offset X: N damaged bytes skipped",
// and reading goes on with the next valid frame.  With --to, each
// converted record is written bare, or in a frame of its own with
// --frames.  Exit status: 1 when a record was damaged or the input
// failed, else 0.
[[nodiscard]] int run_records(const Options &o, const RecordSchema &schema, Output &out);
}  // namespace tlvdump
