// SPDX-License-Identifier: MIT
// tlvdump --from-json's reading on arbitrary text: the parse and the raw
// form must refuse cleanly (no exception escapes, no signal), and what they
// accept must be an array the library's check passes whose JSON listing
// reads back to the same bytes.  The first byte chooses whether the command
// line forces a format, and which (bits 0-3), and whether the document is in
// the named form of tlvdump_schema.hpp (bit 4); the rest is
// the document.
#include <tlv/tlv.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "json/from_json.hpp"
#include "raw_listing/listing.hpp"
#include "json/named_form.hpp"
#include "json/raw_form.hpp"
#include "schema_listing/record_schema.hpp"
#include "schema_listing/schema_listing.hpp"
#include "array/validate.hpp"
#include "tlvdump_schema.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

using tlvdump::Format;
using tlvdump::Layout;

// The --json --nested listing of a sound array, or its --json --schema
// listing as `m`, as text.
std::string listed(const std::vector<uint8_t> &array, const Format &f, const tlv::schema::Message *m) {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *stream = open_memstream(&text, &size);
    check(stream != nullptr);
    {
        tlvdump::Output out(stream);
        if (m != nullptr) tlvdump::list_schema_json(out, array.data(), f, tlvdump::Filter{}, *m);
        else tlvdump::list_json(out, array.data(), array.size(), f, tlvdump::Filter{}, true);
        std::string error;
        check(out.finish(&error));
    }
    std::fclose(stream);
    std::string s(text, size);
    std::free(text);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    Format forced;
    forced.layout = static_cast<Layout>(data[0] & 3);
    forced.net = (data[0] & 4) == 0;
    const bool force = (data[0] & 8) != 0;
    const bool named = (data[0] & 16) != 0;
    const tlvdump::NamedForm named_form(fuzz::tlvdump_schema(), false);
    const tlvdump::JsonForm &form = named ? static_cast<const tlvdump::JsonForm &>(named_form) : tlvdump::raw_form();
    // An exact-size copy, so that the sanitizers see any read past the end.
    const std::vector<uint8_t> text(data + 1, data + size);
    Format format;
    std::vector<uint8_t> array;
    std::string error;
    if (!tlvdump::from_json(text.data(), text.size(), form, force ? &forced : nullptr, &format, &array, &error)) {
        check(!error.empty() && array.empty());
        return 0;
    }
    if (force) check(format.layout == forced.layout && format.net == forced.net);
    check(tlvdump::validate(array.data(), array.size(), format).ok);
    // The message the document named: the listing of the bytes names it too.
    const tlv::schema::Message *m = nullptr;
    if (named) {
        m = tlvdump::find_message(fuzz::tlvdump_schema().schema, nlohmann::json::parse(text)["@message"].get<std::string>());
        check(m != nullptr);
    }
    const std::string again = listed(array, format, m);
    std::vector<uint8_t> back;
    Format back_format;
    check(tlvdump::from_json(reinterpret_cast<const uint8_t *>(again.data()), again.size(), form, nullptr,
                             &back_format, &back, &error));
    check(back == array);
    return 0;
}
