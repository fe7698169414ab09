// SPDX-License-Identifier: MIT
// tlvdump's core on arbitrary input: the verdict and its message, then, for
// input the library's check accepts, the tool's walk must agree with the
// library's get-next walk, the listings must stay inside the input, and
// width conversion must round trip or refuse cleanly.  Read as a message of
// tlvdump_schema.hpp (bit 4 of the first byte chooses which), the array is
// listed by name, and its named JSON gives back the same bytes.  Read as a
// stream of records, the bytes give sound records back to back; read as a
// stream of frames, every byte is in a record or a report.
#include <tlv/tlv.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "array/convert.hpp"
#include "input/framed_records.hpp"
#include "input/record_source.hpp"
#include "input/stream_reader.hpp"
#include "json/from_json.hpp"
#include "output/frame_writer.hpp"
#include "raw_listing/listing.hpp"
#include "json/named_form.hpp"
#include "schema_listing/schema_listing.hpp"
#include "schema_listing/strict_check.hpp"
#include "array/validate.hpp"
#include "array/walk.hpp"
#include "tlvdump_schema.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

using tlvdump::Format;
using tlvdump::Layout;

// Walks with the library's get-next function of the layout.
void walk_agrees(const std::vector<uint8_t> &a, const Format &f) {
    const void *cursor = nullptr;
    tlvdump::walk(a.data(), f, [&](const tlvdump::Element &e) {
        const void *value = nullptr;
        uint32_t type = 0, length = 0;
        int32_t rc;
        if (tlvdump::is_wide(f.layout)) {
            rc = f.layout == Layout::packed32
                     ? tlv32_array_get_next_tlv(a.data(), &type, &length, &value, f.net, &cursor)
                     : tlv32_aligned_array_get_next_tlv(a.data(), &type, &length, &value, f.net, &cursor);
        } else {
            uint16_t t16 = 0, l16 = 0;
            rc = f.layout == Layout::packed16
                     ? tlv_array_get_next_tlv(a.data(), &t16, &l16, &value, f.net, &cursor)
                     : tlv_aligned_array_get_next_tlv(a.data(), &t16, &l16, &value, f.net, &cursor);
            type = t16;
            length = l16;
        }
        check(rc == TLV_RC_OK);
        check(type == e.type && length == e.length && value == e.value);
        return true;
    });
}

// The named listing of the array as `m`, in text to nowhere and in JSON,
// read back in the named form: the same bytes and format when strict
// decoding takes the array, else refused.
void named_round_trip(const std::vector<uint8_t> &a, const Format &f, const tlv::schema::Message &m) {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *stream = open_memstream(&text, &size);
    check(stream != nullptr);
    {
        tlvdump::Output out(stream);
        tlvdump::list_schema_json(out, a.data(), f, tlvdump::Filter{}, m);
        tlvdump::list_schema_text(out, a.data(), a.size(), f, tlvdump::Filter{}, m);
        std::string error;
        check(out.finish(&error));
    }
    std::fclose(stream);
    const std::string listed(text, size);
    std::free(text);
    const size_t json_end = listed.find('\n');
    check(json_end != std::string::npos);
    std::vector<uint8_t> back;
    Format back_format;
    std::string error;
    const tlvdump::NamedForm form(fuzz::tlvdump_schema(), false);
    tlvdump::Refusal refusal;
    const bool strict = tlvdump::strict_check(a.data(), f, m, &refusal);
    if (!tlvdump::from_json(reinterpret_cast<const uint8_t *>(listed.data()), json_end, form, nullptr, &back_format,
                            &back, &error)) {
        if (strict) std::fprintf(stderr, "%s\n", error.c_str());
        check(!strict && !error.empty());
        return;
    }
    check(strict);
    check(back == a && back_format.layout == f.layout && back_format.net == f.net && back_format.legacy == f.legacy);
}

// The bytes read as a stream of bare records (--records): each record
// handed out is sound and starts where the one before ended; the stream
// ends after the last one or at a damaged one.
void records_agree(const std::vector<uint8_t> &a, const Format &f) {
    const int fd = memfd_create("fuzz_records", 0);
    check(fd >= 0);
    check(a.empty() || write(fd, a.data(), a.size()) == static_cast<ssize_t>(a.size()));
    {
        tlvdump::StreamReader stream;
        std::string error;
        check(stream.open("/dev/fd/" + std::to_string(fd), &error));
        tlvdump::BareRecords source(stream, f, 1 << 16);
        tlvdump::Record r;
        tlvdump::Damage d;
        uint64_t at = 0, index = 0;
        tlvdump::Next next;
        while ((next = source.next(&r, &d)) == tlvdump::Next::record) {
            check(r.index == index++ && r.offset == at && r.size <= a.size() - at);
            check(std::memcmp(r.bytes, a.data() + at, r.size) == 0);
            check(tlvdump::validate(r.bytes, r.size, f).ok);
            at += r.size;
        }
        check(next == tlvdump::Next::end ? at == a.size() : next == tlvdump::Next::damaged && d.offset == at);
    }
    close(fd);
}

// The bytes read as a stream of frames (--frames), behind a frame of
// their own: the first record is the input when it is sound, and what
// the reader hands out (records, refused records, damaged bytes, a cut
// frame) takes the stream's bytes one after the other, to the end.
void frames_agree(const std::vector<uint8_t> &a, const Format &f) {
    std::vector<uint8_t> stream;
    std::string error;
    check(tlvdump::frame_record(a.data(), a.size(), &stream, &error));
    stream.insert(stream.end(), a.begin(), a.end());
    const int fd = memfd_create("fuzz_frames", 0);
    check(fd >= 0 && write(fd, stream.data(), stream.size()) == static_cast<ssize_t>(stream.size()));
    {
        tlvdump::StreamReader reader;
        check(reader.open("/dev/fd/" + std::to_string(fd), &error));
        const uint32_t largest = a.empty() ? 1 : static_cast<uint32_t>(a.size());
        tlvdump::FramedRecords source(reader, f, largest);
        check(source.open(&error));
        tlvdump::Record r;
        tlvdump::Damage d;
        uint64_t at = 0, index = 0;
        const bool sound = tlvdump::validate(a.data(), a.size(), f).ok;
        for (tlvdump::Next next; (next = source.next(&r, &d)) != tlvdump::Next::end;) {
            uint32_t count = 0;
            const uint8_t *here = stream.data() + at;
            const int32_t need = tlv_frame_need(here, static_cast<uint32_t>(stream.size() - at), largest, &count);
            if (next == tlvdump::Next::record) {
                check(r.offset == at && r.index == index++ && need == TLV_RC_OK && count == 16 + r.size);
                check(r.bytes != nullptr && std::memcmp(r.bytes, here + 16, r.size) == 0);
                check(tlvdump::validate(r.bytes, r.size, f).ok);
                check(at != 0 || (sound && r.size == a.size()));
                at += 16 + r.size;
                continue;
            }
            check(next == tlvdump::Next::damaged && d.offset == at && d.size != 0 && d.can_go_on);
            if (d.numbered) check(d.index == index++ && need == TLV_RC_OK && count == d.size);
            else check(need != TLV_RC_OK);
            check(at != 0 || (!sound && d.numbered));
            at += d.size;
        }
        check(at == stream.size());
    }
    close(fd);
}

std::FILE *sink() {
    static std::FILE *null = std::fopen("/dev/null", "w");
    return null;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    Format f;
    f.layout = static_cast<Layout>(data[0] & 3);
    f.net = (data[0] & 4) == 0;
    f.legacy = f.layout == Layout::aligned32 && f.net && (data[0] & 8) != 0;
    // An exact-size copy, so that the sanitizers see any read past the end.
    std::vector<uint8_t> a(data + 1, data + size);
    const tlvdump::Validation v = tlvdump::validate(a.data(), a.size(), f);
    check(v.ok == v.error.empty());
    records_agree(a, f);
    frames_agree(a, f);
    if (!v.ok) return 0;
    if (f.legacy) tlv32_aligned_set_legacy_mode(1);
    walk_agrees(a, f);
    tlv32_aligned_set_legacy_mode(0);
    if (std::FILE *null = sink()) {
        tlvdump::Output out(null);
        tlvdump::list_json(out, a.data(), a.size(), f, tlvdump::Filter{}, true);
        tlvdump::Filter type_1;
        type_1.active = true;
        type_1.type = 1;
        tlvdump::list_text(out, a.data(), a.size(), f, type_1);
    }
    const tlvdump::RecordSchema &schema = fuzz::tlvdump_schema();
    named_round_trip(a, f, *tlvdump::find_message(schema.schema, (data[0] & 16) != 0 ? "node" : "record"));
    if (f.legacy) return 0;

    // To the other width and back gives the same bytes (16-bit input), or
    // refuses cleanly (32-bit input too long or too wide for 16 bits).
    const Layout other = tlvdump::is_wide(f.layout) ? Layout::packed16 : Layout::packed32;
    std::vector<uint8_t> there, back;
    std::string error;
    if (!tlvdump::convert(a.data(), a.size(), f, tlvdump::Conversion{other, false}, &there, &error)) {
        check(tlvdump::is_wide(f.layout) && !error.empty());
        return 0;
    }
    Format g = f;
    g.layout = other;
    check(tlvdump::validate(there.data(), there.size(), g).ok);
    check(tlvdump::convert(there.data(), there.size(), g, tlvdump::Conversion{f.layout, false}, &back, &error));
    if (!tlvdump::is_wide(f.layout)) check(back == a || tlvdump::is_aligned(f.layout));
    return 0;
}
