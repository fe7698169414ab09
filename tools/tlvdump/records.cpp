// SPDX-License-Identifier: MIT
#include "records.hpp"

#include <memory>
#include <vector>

#include "array/convert.hpp"
#include "array/hex.hpp"
#include "input/framed_records.hpp"
#include "input/record_source.hpp"
#include "input/stream_reader.hpp"
#include "messages.hpp"
#include "output/frame_writer.hpp"
#include "raw_listing/listing.hpp"
#include "schema_listing/schema_listing.hpp"
#include "schema_listing/strict_check.hpp"

namespace tlvdump {

namespace {

std::string where(uint64_t index, uint64_t offset) {
    return "record " + std::to_string(index) + " at offset " + std::to_string(offset) + ": ";
}

// Where a damage lies: a record's place, or the offset of damaged bytes.
std::string where(const Damage &d) {
    // A damage without a record number gives only its offset, as in "at offset 120: ".
    return d.numbered ? where(d.index, d.offset) : "at offset " + std::to_string(d.offset) + ": ";
}

// --to: the converted record, in a frame of its own with --frames; false
// when it was refused (reported).
[[nodiscard]] bool write_converted(const Options &o, const Record &r, Output &out) {
    std::vector<uint8_t> converted, framed;
    std::string error;
    // Framing is tried only after a successful conversion, so `error` holds the reason of the one
    // step that failed. Nothing has been written by then, so a refused record leaves no partial
    // output.
    if (!convert(r.bytes, r.size, o.format, Conversion{o.to, o.truncate_types}, &converted, &error) ||
        (o.frames && !frame_record(converted.data(), converted.size(), &framed, &error))) {
        report(where(r.index, r.offset) + error);
        return false;
    }
    const std::vector<uint8_t> &bytes = o.frames ? framed : converted;
    if (o.hex_out) out.text(hex_dump(bytes));
    else out.write(bytes.data(), bytes.size());
    return true;
}

// What --records and --frames do with one sound record; false when it
// refused it (reported).
[[nodiscard]] bool handle(const Options &o, const RecordSchema &schema, const Filter &filter, const Record &r,
                          Output &out) {
    const Format &f = o.format;
    const tlv::schema::Message *m = schema.message;
    // With a schema message the strict check comes before every kind of output, so a record that
    // fails it is neither converted nor listed, and --check-only refuses it too.
    if (m != nullptr) {
        Refusal refusal;
        if (!strict_check(r.bytes, f, *m, &refusal)) {
            report(where(r.index, r.offset) + refusal.line());
            return false;
        }
    }
    // Order matters: checking only wins over converting, and converting over listing.
    if (o.check_only) return true;
    if (o.convert) return write_converted(o, r, out);
    const Place place{true, r.index, r.offset};
    const bool json = o.output == OutputFormat::json;
    // `nested` is passed on only to the raw JSON listing; the other three do not take it.
    if (m != nullptr && json) list_schema_json(out, r.bytes, f, filter, *m, place);
    else if (m != nullptr) list_schema_text(out, r.bytes, r.size, f, filter, *m, place);
    else if (json) list_json(out, r.bytes, r.size, f, filter, o.nested, place);
    else list_text(out, r.bytes, r.size, f, filter, place);
    return true;
}

}  // namespace

// Returns 0 when every record was handled, 1 when some record was damaged or refused, and the
// result of failure() when the input can't be opened or read.
int run_records(const Options &o, const RecordSchema &schema, Output &out) {
    // Declared before `source`, which is built on it, so that it is destroyed after it.
    StreamReader stream;
    std::string error;
    if (!stream.open(o.file, &error)) return failure(error);
    std::unique_ptr<RecordSource> source;
    if (o.frames) {
        auto framed = std::make_unique<FramedRecords>(stream, o.format, static_cast<uint32_t>(o.max_record));
        // Called while the pointer still has its concrete type; from here on the loop sees only a
        // RecordSource.
        if (!framed->open(&error)) return failure(error);
        source = std::move(framed);
    } else {
        source = std::make_unique<BareRecords>(stream, o.format, o.max_record);
    }
    const Filter filter{o.find, o.find_type, o.find_name, o.find_below};
    int status = 0;
    for (;;) {
        Record record;
        Damage damage;
        switch (source->next(&record, &damage)) {
        case Next::end: return status;
        case Next::failed: return failure(damage.why);
        // Damage that can be passed over sets the status and reading goes on with the next record;
        // otherwise the run ends here with 1.
        case Next::damaged:
            report(where(damage) + damage.why +
                   (damage.can_go_on ? "" : "; reading stops here: nothing in bare records tells where the next one starts"));
            if (!damage.can_go_on) return 1;
            status = 1;
            // Goes on with the outer loop, while the `break` below only leaves the switch, so
            // handle() sees nothing but sound records.
            continue;
        case Next::record: break;
        }
        // A refusal doesn't stop the stream: if the second of three records is refused, the third
        // is still handled and the run returns 1.
        if (!handle(o, schema, filter, record, out)) status = 1;
    }
}

}  // namespace tlvdump
