// SPDX-License-Identifier: MIT
// tlvdump --from-json's reading on arbitrary text: the parse and the raw
// form must refuse cleanly (no exception escapes, no signal), and what they
// accept must be an array the library's check passes whose JSON listing
// reads back to the same bytes.  The first byte chooses whether the command
// line forces a format, and which; the rest is the document.
#include <tlv/tlv.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/tlvdump/from_json.hpp"
#include "../tools/tlvdump/listing.hpp"
#include "../tools/tlvdump/raw_form.hpp"
#include "../tools/tlvdump/validate.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

using tlvdump::Format;
using tlvdump::Layout;

// The --json --nested listing of a sound array, as text.
std::string listed(const std::vector<uint8_t> &array, const Format &f) {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *stream = open_memstream(&text, &size);
    check(stream != nullptr);
    {
        tlvdump::Output out(stream);
        tlvdump::list_json(out, array.data(), array.size(), f, tlvdump::Filter{}, true);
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
    // An exact-size copy, so that the sanitizers see any read past the end.
    const std::vector<uint8_t> text(data + 1, data + size);
    Format format;
    std::vector<uint8_t> array;
    std::string error;
    if (!tlvdump::from_json(text.data(), text.size(), tlvdump::raw_form(), force ? &forced : nullptr, &format,
                            &array, &error)) {
        check(!error.empty() && array.empty());
        return 0;
    }
    if (force) check(format.layout == forced.layout && format.net == forced.net);
    check(tlvdump::validate(array.data(), array.size(), format).ok);
    const std::string again = listed(array, format);
    std::vector<uint8_t> back;
    Format back_format;
    check(tlvdump::from_json(reinterpret_cast<const uint8_t *>(again.data()), again.size(), tlvdump::raw_form(),
                             nullptr, &back_format, &back, &error));
    check(back == array);
    return 0;
}
