// SPDX-License-Identifier: MIT
// The command line: GNU-style long options (exact names only, no
// abbreviations), -h, -V and -o, and the checks of option combinations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "array/format.hpp"

namespace tlvdump {

enum class OutputFormat { text, lib, json };

struct Options {
    Format format;
    bool format_given = false;  // --layout, --net, --host or --legacy
    bool hex_in = false;
    OutputFormat output = OutputFormat::text;
    bool check_only = false;
    bool convert = false;
    Layout to = Layout::packed16;
    bool hex_out = false;
    bool truncate_types = false;
    bool nested = false;
    bool find = false;
    uint32_t find_type = 0;
    std::string find_name;    // --find NAME or PATH (src.port): a field of the --schema message
    std::vector<size_t> find_below;  // the path's item indexes after its first name (field_path)
    std::string schema;       // --schema FILE, or empty
    std::string message;      // --message NAME, or empty for the schema's root
    bool from_json = false;
    // --records: the input is a stream of bare arrays back to back (with
    // --from-json, of JSON documents, one a line), read in chunks.
    // --frames: the same with each record in a frame (tlv/frame.h); with
    // --from-json, --to and --hex-out the records written are framed too.
    // Each is a kind of RecordSource (input/record_source.hpp).
    bool records = false;
    bool frames = false;
    // --max-record: the longest record read, also the largest frame's
    // record with --frames
    size_t max_record = size_t{16} << 20;
    bool max_record_given = false;
    std::string output_file;  // -o: empty for standard output
    std::string file;         // empty: standard input
};

enum class Action { run, help, version, usage_error };

struct Parsed {
    Action action = Action::run;
    std::string error;  // the offending argument and what is wrong, for usage_error
};

[[nodiscard]] Parsed parse_options(int argc, char **argv, Options *options);

extern const char kUsage[];
extern const char kVersion[];

}  // namespace tlvdump
