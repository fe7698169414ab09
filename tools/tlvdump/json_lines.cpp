// SPDX-License-Identifier: MIT
#include "json_lines.hpp"

#include <cstring>
#include <vector>

#include "input/stream_reader.hpp"
#include "json/from_json.hpp"
#include "json/named_form.hpp"
#include "json/raw_form.hpp"
#include "messages.hpp"
#include "output/frame_writer.hpp"
#include "output/output_file.hpp"

namespace tlvdump {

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
            std::vector<uint8_t> framed;
            if (o.frames && !frame_record(record.data(), record.size(), &framed, &error))
                return failure("line " + std::to_string(line) + ": " + error);
            const std::vector<uint8_t> &bytes = o.frames ? framed : record;
            if (to_file) file.write(bytes.data(), bytes.size());
            else out.write(bytes.data(), bytes.size());
        }
        stream.consume(newline != nullptr ? size + 1 : size);
        scanned = 0;
        if (newline == nullptr) break;
    }
    if (to_file && !file.commit(&error)) return failure(error);
    return 0;
}

}  // namespace tlvdump
