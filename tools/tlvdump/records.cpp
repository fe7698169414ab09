// SPDX-License-Identifier: MIT
#include "records.hpp"

#include <cstring>
#include <vector>

#include "array/convert.hpp"
#include "array/hex.hpp"
#include "input/record_source.hpp"
#include "input/stream_reader.hpp"
#include "json/from_json.hpp"
#include "json/named_form.hpp"
#include "json/raw_form.hpp"
#include "messages.hpp"
#include "output/output_file.hpp"
#include "raw_listing/listing.hpp"
#include "schema_listing/schema_listing.hpp"
#include "schema_listing/strict_check.hpp"

namespace tlvdump {

namespace {

std::string where(uint64_t index, uint64_t offset) {
    return "record " + std::to_string(index) + " at offset " + std::to_string(offset) + ": ";
}

// What --records does with one sound record; false when it refused it
// (reported).
[[nodiscard]] bool handle(const Options &o, const RecordSchema &schema, const Filter &filter, const Record &r,
                          Output &out) {
    const Format &f = o.format;
    const tlv::schema::Message *m = schema.message;
    if (m != nullptr) {
        Refusal refusal;
        if (!strict_check(r.bytes, f, *m, &refusal)) {
            report(where(r.index, r.offset) + refusal.line());
            return false;
        }
    }
    if (o.check_only) return true;
    if (o.convert) {
        std::vector<uint8_t> converted;
        std::string error;
        if (!convert(r.bytes, r.size, f, Conversion{o.to, o.truncate_types}, &converted, &error)) {
            report(where(r.index, r.offset) + error);
            return false;
        }
        if (o.hex_out) out.text(hex_dump(converted));
        else out.write(converted.data(), converted.size());
        return true;
    }
    const Place place{true, r.index, r.offset};
    const bool json = o.output == OutputFormat::json;
    if (m != nullptr && json) list_schema_json(out, r.bytes, f, filter, *m, place);
    else if (m != nullptr) list_schema_text(out, r.bytes, r.size, f, filter, *m, place);
    else if (json) list_json(out, r.bytes, r.size, f, filter, o.nested, place);
    else list_text(out, r.bytes, r.size, f, filter, place);
    return true;
}

}  // namespace

int run_records(const Options &o, const RecordSchema &schema, Output &out) {
    StreamReader stream;
    std::string error;
    if (!stream.open(o.file, &error)) return failure(error);
    BareRecords source(stream, o.format, o.max_record);
    const Filter filter{o.find, o.find_type, o.find_name, o.find_below};
    int status = 0;
    for (;;) {
        Record record;
        Damage damage;
        switch (source.next(&record, &damage)) {
        case Next::end: return status;
        case Next::failed: return failure(damage.why);
        case Next::damaged:
            report(where(damage.index, damage.offset) + damage.why +
                   (damage.can_go_on ? "" : "; reading stops here: nothing in bare records tells where the next one starts"));
            if (!damage.can_go_on) return 1;
            status = 1;
            continue;
        case Next::record: break;
        }
        if (!handle(o, schema, filter, record, out)) status = 1;
    }
}

namespace {

// "JSON parse error at line 1, column 5: ..." of one line, as the line of
// the stream it is.
std::string on_line(uint64_t line, const std::string &error) {
    const std::string first = "JSON parse error at line 1,";
    if (error.compare(0, first.size(), first) == 0)
        return "JSON parse error at line " + std::to_string(line) + "," + error.substr(first.size());
    return "line " + std::to_string(line) + ": " + error;
}

bool blank(const uint8_t *text, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
    return true;
}

}  // namespace

int write_records_from_json(const Options &o, const RecordSchema &schema, Output &out) {
    StreamReader stream;
    std::string error;
    if (!stream.open(o.file, &error)) return failure(error);
    const bool to_file = !o.output_file.empty() && o.output_file != "-";
    ReplacementFile file;
    if (to_file && !file.create(o.output_file, &error)) return failure(error);
    const Format *forced = o.format_given ? &o.format : nullptr;
    const NamedForm named(schema, !o.message.empty());
    const JsonForm &form = o.schema.empty() ? raw_form() : static_cast<const JsonForm &>(named);
    // A record's document is some four times its bytes, and a line some
    // more for its keys: lines longer than this are refused unread.
    const uint64_t longest = uint64_t{8} * o.max_record + StreamReader::kChunk;
    uint64_t line = 0;
    size_t scanned = 0;  // bytes known to hold no newline
    for (;;) {
        const void *newline = stream.available() == scanned
                                  ? nullptr
                                  : std::memchr(stream.data() + scanned, '\n', stream.available() - scanned);
        if (newline == nullptr) {
            scanned = stream.available();
            if (scanned > longest)
                return failure("line " + std::to_string(line + 1) + ": longer than " + std::to_string(longest) +
                               " bytes, the longest line read (eight times --max-record, and 64 KiB)");
            if (stream.more(&error)) continue;
            if (!error.empty()) return failure(error);
            if (scanned == 0) break;
        }
        const size_t size = newline != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(newline) - stream.data())
                                               : stream.available();
        ++line;
        if (!blank(stream.data(), size)) {
            Format format;
            std::vector<uint8_t> record;
            if (!from_json(stream.data(), size, form, forced, &format, &record, &error))
                return failure(on_line(line, error));
            if (record.size() > o.max_record)
                return failure("line " + std::to_string(line) + ": a record of " + std::to_string(record.size()) +
                               " bytes, longer than the largest record (" + std::to_string(o.max_record) + " bytes)");
            if (to_file) file.write(record.data(), record.size());
            else out.write(record.data(), record.size());
        }
        stream.consume(newline != nullptr ? size + 1 : size);
        scanned = 0;
        if (newline == nullptr) break;
    }
    if (to_file && !file.commit(&error)) return failure(error);
    return 0;
}

}  // namespace tlvdump
