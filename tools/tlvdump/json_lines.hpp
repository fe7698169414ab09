// SPDX-License-Identifier: MIT
// --from-json --records and --from-json --frames: JSON Lines to a stream
// of records, bare or in frames, a line at a time, so that any number of
// them is written with the memory of one.
#pragma once

#include "options.hpp"
#include "output/output.hpp"
#include "schema_listing/record_schema.hpp"

namespace tlvdump {

// One JSON document a line (JSON Lines; blank lines are skipped), each
// written as a record, back to back: bare with --records, each in its
// frame with --frames.  The first refused line ends the run: "line N:
// ...", status 1; with -o the file is then left as it was.
[[nodiscard]] int write_records_from_json(const Options &o, const RecordSchema &schema, Output &out);

}  // namespace tlvdump
