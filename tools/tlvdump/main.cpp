// SPDX-License-Identifier: MIT
// tlvdump: lists, checks and converts a captured TLV array, or a stream of
// records, and writes arrays from JSON.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "array/convert.hpp"
#include "array/hex.hpp"
#include "array/validate.hpp"
#include "input/input.hpp"
#include "json/from_json.hpp"
#include "json_lines.hpp"
#include "json/named_form.hpp"
#include "json/raw_form.hpp"
#include "output/output.hpp"
#include "output/output_file.hpp"
#include "raw_listing/library_dump.hpp"
#include "raw_listing/listing.hpp"
#include "schema_listing/record_schema.hpp"
#include "schema_listing/schema_listing.hpp"
#include "messages.hpp"
#include "options.hpp"
#include "records.hpp"

namespace {

using namespace tlvdump;

int usage_error(const std::string &reason) {
    std::fprintf(stderr, "tlvdump: %s\nTry 'tlvdump --help' for more information.\n", reason.c_str());
    return 2;
}

// The exit status once everything is written: 1 when a write failed.
int finish(Output &out, int status) {
    std::string error;
    if (!out.finish(&error)) return failure(error);
    return status;
}

// --from-json: the whole array is made before a byte of it is written.
// With --schema the document is in the named form, else in the raw form.
int write_from_json(const Options &o, const RecordSchema *schema, const Input &input, Output &out) {
    std::string error;
    std::vector<uint8_t> array;
    const Format *forced = o.format_given ? &o.format : nullptr;
    Format format;
    const NamedForm named(*schema, !o.message.empty());
    const JsonForm &form = o.schema.empty() ? raw_form() : static_cast<const JsonForm &>(named);
    if (!from_json(input.data(), input.size(), form, forced, &format, &array, &error)) return failure(error);
    if (o.output_file.empty() || o.output_file == "-") {
        out.write(array.data(), array.size());
        return 0;
    }
    if (!replace_file(o.output_file, array.data(), array.size(), &error)) return failure(error);
    return 0;
}

// The listings of an array read as the --schema message.
void list_by_schema(const Options &o, const Format &f, const Filter &filter, const tlv::schema::Message &m,
                    const uint8_t *bytes, size_t size, Output &out) {
    if (o.output == OutputFormat::json) list_schema_json(out, bytes, f, filter, m);
    else list_schema_text(out, bytes, size, f, filter, m);
}

int act(Options o, Output &out) {
    std::string error;
    RecordSchema schema;
    if (!o.schema.empty()) {
        if (!load_record_schema(o.schema, o.message, !o.from_json, &schema, &error)) return failure(error);
        if (!o.find_name.empty() && !field_path(*schema.message, o.find_name, &o.find_type, &o.find_below, &error))
            return usage_error("--find " + o.find_name + ": " + error);
        if (!o.format_given && schema.message != nullptr) o.format = message_format(*schema.message);
    }
    if (o.records || o.frames) return o.from_json ? write_records_from_json(o, schema, out) : run_records(o, schema, out);
    Input input;
    if (!input.open(o.file, &error)) return failure(error);
    if (o.from_json) return write_from_json(o, &schema, input, out);
    const uint8_t *bytes = input.data();
    size_t size = input.size();
    std::vector<uint8_t> decoded;
    if (o.hex_in) {
        if (!parse_hex(bytes, size, &decoded, &error)) return failure(error);
        bytes = decoded.data();
        size = decoded.size();
    }

    const Validation v = validate(bytes, size, o.format);
    if (!v.ok) return failure(v.error);
    if (o.check_only) return 0;

    if (o.convert) {
        std::vector<uint8_t> converted;
        if (!convert(bytes, size, o.format, Conversion{o.to, o.truncate_types}, &converted, &error))
            return failure(error);
        if (o.hex_out) out.text(hex_dump(converted));
        else out.write(converted.data(), converted.size());
        return 0;
    }
    const Filter filter{o.find, o.find_type, o.find_name, o.find_below};
    if (!o.schema.empty()) {
        list_by_schema(o, o.format, filter, *schema.message, bytes, size, out);
        return 0;
    }
    switch (o.output) {
    case OutputFormat::lib: library_dump(out, bytes, size); break;
    case OutputFormat::json: list_json(out, bytes, size, o.format, filter, o.nested); break;
    case OutputFormat::text: list_text(out, bytes, size, o.format, filter); break;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // A closed output pipe ends the tool quietly by SIGPIPE, as it ends
    // other filters, also when the caller started it with the signal
    // ignored (the tool would otherwise report EPIPE as a write error).
    std::signal(SIGPIPE, SIG_DFL);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    Output out(stdout);
    Options options;
    const Parsed parsed = parse_options(argc, argv, &options);
    switch (parsed.action) {
    case Action::usage_error: return usage_error(parsed.error);
    case Action::help: out.text(kUsage); return finish(out, 0);
    case Action::version: out.text(kVersion); return finish(out, 0);
    case Action::run: break;
    }
    int status;
    try {
        status = act(options, out);
    } catch (const std::bad_alloc &) {
        status = failure("out of memory");
    }
    return finish(out, status);
}
