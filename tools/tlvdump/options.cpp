// SPDX-License-Identifier: MIT
#include "options.hpp"

#include <tlv/frame.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tlvdump {

const char kUsage[] =
    "Usage: tlvdump [OPTION]... [FILE]\n"
    "  or:  tlvdump --from-json [--schema=S [--message=M]] [--layout=L] [--host]\n"
    "                [--records | --frames] [-o OUT] [FILE]\n"
    "  or:  tlvdump --records [OPTION]... [FILE]\n"
    "  or:  tlvdump --frames [OPTION]... [FILE]\n"
    "Lists, checks or converts the TLV array in FILE (or standard input, also\n"
    "when FILE is -), or writes the array that the JSON document in FILE\n"
    "describes.\n"
    "\n"
    "Input:\n"
    "  --layout=L         16, 32, 16a or 32a: 16- or 32-bit type and length\n"
    "                     fields, packed or padded to 4 bytes (default 16)\n"
    "  --net              header numbers in network order (default)\n"
    "  --host             header numbers in host order\n"
    "  --legacy           layout 32a in network order, legacy header form\n"
    "  --hex              the input is hexadecimal text (whitespace ignored)\n"
    "  --records          the input is a stream of bare arrays back to back, of\n"
    "                     any length, read in chunks: each record is listed,\n"
    "                     checked or converted on its own (\"record N at offset\n"
    "                     X\"; with --json one line each, JSON Lines); with\n"
    "                     --from-json the input is JSON Lines, one document a\n"
    "                     line, written as records back to back\n"
    "  --frames           the same for a stream of records each in a frame\n"
    "                     (tlv-frame(3)): damaged frames are skipped up to the\n"
    "                     next valid one and reading goes on; with --from-json\n"
    "                     and --to the records written are framed too\n"
    "  --max-record=N     with --records or --frames: the longest record, in\n"
    "                     bytes (default 16777216, at most 2147483647, with\n"
    "                     --frames 2147483631); a longer one is damaged\n"
    "\n"
    "What to do (default: list the elements):\n"
    "  --check            only check the array; print nothing when it is sound\n"
    "  --format=F         text (default), json, or lib: the library's own dump\n"
    "                     (layout 16, network order only; element addresses\n"
    "                     shown as offsets from the array, as if it started\n"
    "                     at address 0)\n"
    "  --json             the same as --format=json: one JSON object for the\n"
    "                     array (layout, byte_order, legacy, count, size and\n"
    "                     elements with index, offset, type, length, value)\n"
    "  --nested           with --json: also show values that are complete\n"
    "                     arrays of the same layout, in either byte order, as\n"
    "                     nested \"array\" objects (at most 64 levels deep)\n"
    "  --find=TYPE        list only the top-level elements of type TYPE\n"
    "                     (decimal, or hexadecimal with 0x; with --schema also\n"
    "                     a field name, or a dotted path such as src.port or\n"
    "                     hops.address that lists only the member it names)\n"
    "  --to=L             write the array converted to layout L to standard\n"
    "                     output, in the input's byte order; refuses types and\n"
    "                     lengths that do not fit L\n"
    "  --truncate-types   with --to from 32 or 32a to 16 or 16a: keep the low\n"
    "                     16 bits of types above 65535 instead of refusing\n"
    "  --hex-out          with --to: write hexadecimal text instead of binary\n"
    "  --from-json        read a JSON document of the form --json prints (with\n"
    "                     or without --nested) and write its array in binary;\n"
    "                     --layout, --net, --host and --legacy, when given,\n"
    "                     replace the format the document names\n"
    "  --schema=S         read the array as a message of the tlvc schema S\n"
    "                     (tlv-schema(5)): field names and typed values, raw\n"
    "                     elements with a note where the message does not map\n"
    "                     them; with --json the fields by name, and with\n"
    "                     --from-json that named form back to bytes\n"
    "  --message=M        with --schema: the message M (default: the schema's\n"
    "                     only message that no other one holds)\n"
    "  -o, --output=OUT   with --from-json: write to the file OUT, replacing it\n"
    "                     only once the whole array is known\n"
    "  -h, --help         show this text and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Values are bytes to tlvdump: --to converts the headers of the top-level\n"
    "array only, so arrays nested inside values keep their layout (--to 32\n"
    "leaves a 16-bit array held in a value a 16-bit array).\n"
    "Options are not abbreviated.\n"
    "\n"
    "An input longer than 2147483647 bytes, the largest array, is refused.\n"
    "Listings show each value's first 16 bytes in hex and, between bars, as\n"
    "text (printable ASCII, '.' for any other byte).\n"
    "\n"
    "With --schema, the format is the message's (layout 16, its byte order)\n"
    "unless --layout, --net, --host or --legacy give the top-level array's.\n"
    "  tlvdump --schema reading.tlv reading.bin\n"
    "  tlvdump --json --schema reading.tlv reading.bin > reading.json\n"
    "  tlvdump --from-json --schema reading.tlv -o reading.bin reading.json\n"
    "\n"
    "With --records, a damaged record is reported on standard error as \"record N\n"
    "at offset X: why\" and not listed; with --schema, so is every record that\n"
    "strict decoding of the message refuses, and the records after it are still\n"
    "read.  A damaged bare array (a count or length that cannot be, a record\n"
    "longer than --max-record, the stream ending inside it) ends the reading:\n"
    "nothing in bare records tells where the next one starts.  With --frames,\n"
    "damaged bytes are reported as \"at offset X: N damaged bytes skipped\" and\n"
    "reading goes on with the next valid frame; a stream that ends inside a frame\n"
    "is reported as such.  Records are numbered in the order they are read, and\n"
    "a framed record's offset is its frame's.\n"
    "  tlvdump --records --check --schema flow.tlv capture.bin\n"
    "  tlvdump --records --json --schema flow.tlv capture.bin > flows.jsonl\n"
    "  tlvdump --from-json --records --schema flow.tlv -o capture.bin flows.jsonl\n"    "  tlvdump --frames --check --schema flow.tlv frames.bin\n"
    "  tlvdump --from-json --frames --schema flow.tlv -o frames.bin flows.jsonl\n"
    "\n"
    "Exit status: 0 success, 1 malformed or unreadable input or schema, a\n"
    "refused conversion or a write error (with --records or --frames: any\n"
    "damaged record or damaged bytes), 2 usage error.  When the reader of its\n"
    "output goes away (tlvdump big.bin | head), tlvdump ends quietly by\n"
    "SIGPIPE, as other filters do (a shell shows status 141).\n";

// TLV_VERSION must expand to a string literal, since it is joined to its neighbours at compile
// time.
const char kVersion[] = "tlvdump (libtlv) " TLV_VERSION "\n";

namespace {

enum class Id {
    layout, net, host, legacy, hex, check, format, json, nested, find, to, truncate, hex_out, from_json, output,
    schema, message, records, frames, max_record, help, version
};

// `takes_value` decides in parse_options whether "=V" or the next argument is consumed. An option
// without a value reaches apply() with an empty string.
struct LongOption {
    const char *name;
    bool takes_value;
    Id id;
};

const LongOption kLongOptions[] = {
    {"layout", true, Id::layout},   {"net", false, Id::net},
    {"host", false, Id::host},      {"legacy", false, Id::legacy},
    {"hex", false, Id::hex},        {"check", false, Id::check},
    {"format", true, Id::format},   {"json", false, Id::json},
    {"nested", false, Id::nested},  {"find", true, Id::find},
    {"to", true, Id::to},           {"truncate-types", false, Id::truncate},
    {"hex-out", false, Id::hex_out}, {"from-json", false, Id::from_json},
    {"output", true, Id::output},   {"schema", true, Id::schema},
    {"message", true, Id::message}, {"records", false, Id::records},
    {"frames", false, Id::frames},  {"max-record", true, Id::max_record},
    {"help", false, Id::help},      {"version", false, Id::version},
};

// Lets the parser leave with `return usage(...)` at the first error; the caller sees
// Action::usage_error and the message.
Parsed usage(const std::string &error) { return Parsed{Action::usage_error, error}; }

// Compares whole names, so "--hex" is never taken for "--hex-out". The pointer refers to the
// static table and stays valid; it is null when nothing matches.
const LongOption *find_option(const std::string &name) {
    for (const LongOption &s : kLongOptions)
        if (name == s.name) return &s;
    return nullptr;
}

// "unknown option '--h'", with the options it could abbreviate.
std::string unknown(const std::string &arg, const std::string &name) {
    std::string candidates;
    for (const LongOption &s : kLongOptions) {
        // An empty name, as in "--=x", is a prefix of every option and would list them all, so it
        // gets no candidates. For "--h" the list is --host, --hex, --hex-out, --help, in table
        // order.
        if (!name.empty() && std::strncmp(s.name, name.c_str(), name.size()) == 0)
            candidates += std::string(candidates.empty() ? "" : ", ") + "--" + s.name;
    }
    std::string message = "unknown option '" + arg + "'";
    if (!candidates.empty()) message += " (options are not abbreviated: " + candidates + ")";
    return message;
}

// Takes the whole text as a number from 0 to 4294967295. `*out` is written only on success, so a
// failed attempt leaves find_type as it was.
bool parse_type(const std::string &text, uint32_t *out) {
    // strtoull skips leading spaces and accepts a sign, and would turn "-1" into a huge positive
    // number, so these are refused before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // Decimal, or hexadecimal after 0x; a leading 0 is not octal.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // "0x10" is read from its third character in base 16 and gives 16. A bare "0x" is too short to
    // count as hexadecimal; in base 10 it stops at the 'x' and is refused below.
    const char *digits = text.c_str() + (hex ? 2 : 0);
    // The same test again behind the prefix, for text such as "0x-1".
    if (*digits == '-' || *digits == '+' || *digits == ' ') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look bad.
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    // `end` must reach the terminator, so "12ab" fails at the 'a'. The comparison is made in at
    // least 64 bits: 4294967296 is seen as too large instead of being cut to 0.
    if (errno != 0 || *end != '\0' || v > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A field or message name: a C identifier.
bool is_name(const std::string &text) {
    // A leading digit is refused, so no text is both a name and a number for --find.
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    // Explicit ranges keep the answer independent of the locale, which isalpha would not.
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Names joined by dots: "src.port".
bool is_path(const std::string &text) {
    for (size_t start = 0;;) {
        const size_t dot = text.find('.', start);
        if (!is_name(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start))) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

// Shared by --layout and --to, which accept the same layout names; `option` comes without its
// dashes.
std::string layout_error(const std::string &option, const std::string &value) {
    return "invalid layout '" + value + "' for --" + option + " (16, 32, 16a or 32a)";
}

// Applies one option; empty on success, else the usage error.
std::string apply(const LongOption &known, const std::string &value, Options *o, Parsed *parsed) {
    switch (known.id) {
    case Id::layout:
        if (!parse_layout(value, &o->format.layout)) return layout_error("layout", value);
        o->format_given = true;
        break;
    case Id::net: o->format.net = true; o->format_given = true; break;
    case Id::host: o->format.net = false; o->format_given = true; break;
    case Id::legacy: o->format.legacy = true; o->format_given = true; break;
    case Id::hex: o->hex_in = true; break;
    case Id::check: o->check_only = true; break;
    case Id::format:
        if (value == "text") o->output = OutputFormat::text;
        else if (value == "lib") o->output = OutputFormat::lib;
        else if (value == "json") o->output = OutputFormat::json;
        else return "invalid format '" + value + "' for --format (text, json or lib)";
        break;
    case Id::json: o->output = OutputFormat::json; break;
    case Id::nested: o->nested = true; break;
    case Id::find:
        o->find = true;
        if (parse_type(value, &o->find_type)) break;
        if (!is_path(value)) return "invalid type '" + value + "' for --find (a number from 0 to 4294967295" +
                                    ", or a field name or dotted path with --schema)";
        o->find_name = value;
        break;
    case Id::schema:
        if (value.empty()) return "option '--schema' needs a file name";
        o->schema = value;
        break;
    case Id::message:
        if (!is_name(value)) return "invalid message name '" + value + "' for --message";
        o->message = value;
        break;
    case Id::to:
        if (!parse_layout(value, &o->to)) return layout_error("to", value);
        o->convert = true;
        break;
    case Id::truncate: o->truncate_types = true; break;
    case Id::hex_out: o->hex_out = true; break;
    case Id::from_json: o->from_json = true; break;
    case Id::output:
        if (value.empty()) return "option '-o' needs a file name";
        o->output_file = value;
        break;
    case Id::records: o->records = true; break;
    case Id::frames: o->frames = true; break;
    case Id::max_record: {
        uint32_t n = 0;
        if (!parse_type(value, &n) || n < 4 || n > INT32_MAX)
            return "invalid size '" + value + "' for --max-record (4 to 2147483647 bytes)";
        o->max_record = n;
        o->max_record_given = true;
        break;
    }
    case Id::help: parsed->action = Action::help; break;
    case Id::version: parsed->action = Action::version; break;
    }
    return "";
}

// What --from-json cannot be combined with, or "".
const char *from_json_conflict(const Options &o) {
    // Returns the first conflict in this fixed order, whatever the order on the command line.
    // --format=text passes, as it equals the default, and so do the format options, --schema,
    // --message and -o.
    if (o.check_only) return "--check";
    if (o.output == OutputFormat::lib) return "--format=lib";
    if (o.output == OutputFormat::json) return "--json";
    if (o.find) return "--find";
    if (o.nested) return "--nested";
    if (o.convert) return "--to";
    if (o.hex_in) return "--hex";
    if (o.hex_out) return "--hex-out";
    if (o.truncate_types) return "--truncate-types";
    return "";
}

// The combinations that make no sense, or that the tool cannot honour.
std::string check_combination(const Options &o) {
    const bool lib = o.output == OutputFormat::lib, json = o.output == OutputFormat::json;
    if (o.from_json && *from_json_conflict(o) != '\0')
        return std::string("--from-json cannot be combined with ") + from_json_conflict(o);
    if (!o.output_file.empty() && !o.from_json) return "-o needs --from-json";
    if (o.records && o.frames) return "--records cannot be combined with --frames";
    const char *stream = o.records ? "--records" : "--frames";
    if (o.max_record_given && !o.records && !o.frames) return "--max-record needs --records or --frames";
    if (o.frames && o.max_record > TLV_FRAME_LARGEST_RECORD)
        return "--max-record " + std::to_string(o.max_record) + ": a frame carries at most " +
               std::to_string(TLV_FRAME_LARGEST_RECORD) + " bytes";
    if ((o.records || o.frames) && (lib || o.hex_in))
        return std::string(stream) + " cannot be combined with " + (lib ? "--format=lib" : "--hex");
    if (o.format.legacy && o.format.layout != Layout::aligned32) return "--legacy applies to layout 32a only";
    if (o.format.legacy && !o.format.net)
        return "--legacy with --host: the legacy form differs only in network order";
    if (o.check_only && (lib || json || o.find || o.nested))
        return std::string("--check prints nothing and cannot be combined with ") +
               (lib ? "--format=lib" : json ? "--json" : o.find ? "--find" : "--nested");
    if (o.convert && (o.check_only || lib || json || o.find))
        return std::string("--to cannot be combined with ") +
               (o.check_only ? "--check" : lib ? "--format=lib" : json ? "--json" : "--find");
    if (o.convert && o.format.legacy) return "--to cannot convert arrays in the legacy form (--legacy)";
    if (o.hex_out && !o.convert) return "--hex-out needs --to";
    if (o.truncate_types && !(o.convert && is_wide(o.format.layout) && !is_wide(o.to)))
        return "--truncate-types applies only to --to 16 or 16a from layout 32 or 32a";
    if (o.nested && !json) return "--nested needs --json";
    if (lib && (o.format.layout != Layout::packed16 || !o.format.net))
        return "--format=lib needs layout 16 in network order";
    if (lib && o.find) return "--find cannot be combined with --format=lib";
    const bool narrow_types = !is_wide(o.format.layout) || o.format.legacy;
    if (!o.find_name.empty() && o.schema.empty())
        return "--find " + o.find_name + ": a field name needs --schema (or give a type number)";
    if (!o.message.empty() && o.schema.empty()) return "--message needs --schema";
    if (!o.schema.empty() && (lib || o.convert || o.nested))
        return std::string("--schema cannot be combined with ") +
               (lib ? "--format=lib" : o.convert ? "--to" : "--nested (the schema expands nested messages)");
    if (o.find && narrow_types && o.find_type > 0xFFFF)
        return "--find " + std::to_string(o.find_type) + ": layout " + layout_name(o.format.layout) +
               " has 16-bit types (at most 65535)";
    return "";
}

}  // namespace

// Fills `*o` while it reads, so `*o` is complete and checked only when the returned action is
// Action::run. After a usage error, --help or --version it may be half filled.
Parsed parse_options(int argc, char **argv, Options *o) {
    Parsed parsed;
    std::vector<std::string> operands;
    bool options_end = false;
    // Stops as soon as an option changes the action: "--help --bogus" shows the help, but "--bogus
    // --help" is a usage error.
    for (int i = 1; i < argc && parsed.action == Action::run; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument are operands, as is everything after "--". What passes
        // on has at least two characters, so arg[1] below is a real character.
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg[1] != '-') {
            // Walks a cluster of one-letter options; the first h or V ends it, so "-hV" shows the
            // help.
            for (size_t k = 1; k < arg.size() && parsed.action == Action::run; ++k) {
                if (arg[k] == 'h') {
                    parsed.action = Action::help;
                } else if (arg[k] == 'V') {
                    parsed.action = Action::version;
                } else if (arg[k] == 'o') {
                    // -oOUT or -o OUT
                    if (k + 1 == arg.size() && i + 1 >= argc) return usage("option '-o' needs a value");
                    // In "-oout.bin" the value is the rest of the argument; in "-o out.bin" it is
                    // the next one, which ++i consumes. An '=' is not special here: "-o=x" names
                    // the file "=x".
                    const std::string error =
                        apply(*find_option("output"), k + 1 < arg.size() ? arg.substr(k + 1) : argv[++i], o, &parsed);
                    if (!error.empty()) return usage(error);
                    // The rest of the cluster was the file name, so its letters must not be read
                    // as options.
                    break;
                } else {
                    return usage("unknown option '-" + std::string(1, arg[k]) + "'");
                }
            }
        } else {
            const size_t eq = arg.find('=');
            // For "--to=32a", eq is 4, so the name is the 2 characters from index 2 and the value
            // starts at 5. Only the first '=' splits: "--schema=a=b" gives the file "a=b".
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const LongOption *known = find_option(name);
            if (known == nullptr) return usage(unknown(arg, name));
            std::string value;
            if (eq != std::string::npos) {
                // Tests for the '=' itself, so "--hex=" is refused even though its value is empty.
                if (!known->takes_value) return usage("option '--" + name + "' takes no value");
                value = arg.substr(eq + 1);
            } else if (known->takes_value) {
                if (i + 1 >= argc) return usage("option '--" + name + "' needs a value");
                // The next argument is taken whatever it looks like: "--schema --json" reads a
                // schema file named "--json".
                value = argv[++i];
            }
            const std::string error = apply(*known, value, o, &parsed);
            if (!error.empty()) return usage(error);
        }
    }
    // Help and version win over extra operands and bad combinations, which are not checked for
    // them.
    if (parsed.action != Action::run) return parsed;
    if (operands.size() > 1) return usage("extra operand '" + operands[1] + "': at most one input file");
    if (!operands.empty()) o->file = operands[0];
    // Done last, when every option is known, so that the order of the options cannot change the
    // verdict.
    const std::string error = check_combination(*o);
    if (!error.empty()) return usage(error);
    return parsed;
}

}  // namespace tlvdump
