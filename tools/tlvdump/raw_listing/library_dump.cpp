// SPDX-License-Identifier: MIT
#include "raw_listing/library_dump.hpp"

#include <tlv/tlv.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tlvdump {

namespace {

// The print hook has no argument for a context, so library_dump() passes its target and base
// address through these two. They are set only while a dump runs, which allows one dump at a time.
Output *dump_out = nullptr;
const uint8_t *dump_base = nullptr;

// "\tptr 0x55d0c0a8; ..." becomes "\tptr 0x4; ..." for the element at offset 4.
std::string relative_address(const std::string &line) {
    static const char kPrefix[] = "\tptr 0x";
    const size_t prefix = sizeof kPrefix - 1;
    if (line.compare(0, prefix, kPrefix) != 0 || dump_base == nullptr) return line;
    char *end = nullptr;
    const uintmax_t address = std::strtoumax(line.c_str() + prefix, &end, 16);
    const uintmax_t base = reinterpret_cast<uintptr_t>(dump_base);
    // With no hex digits after the prefix, or an address below the array, there is no offset to
    // give and the line stays as it is.
    if (end == line.c_str() + prefix || address < base) return line;
    char offset[32];
    std::snprintf(offset, sizeof offset, "%" PRIxMAX, address - base);
    return line.substr(0, prefix) + offset + std::string(end);
}

}  // namespace

void library_dump(Output &out, const uint8_t *array, size_t size) {
    dump_out = &out;
    dump_base = array;
    // The library takes the size as int32_t, so a larger one is capped, not wrapped to a negative
    // number.
    tlvu_table_print(array, size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size));
    dump_out = nullptr;
    dump_base = nullptr;
}

}  // namespace tlvdump

extern "C" int32_t tlvu_error_print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf() only measures and uses up `args`; the second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is for the null, which lands on the string's own terminator. With n zero or
    // negative the text stays empty.
    if (n > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    if (tlvdump::dump_out != nullptr) {
        tlvdump::dump_out->text(tlvdump::relative_address(text));
    } else {
        std::fputs(("tlvdump: library: " + text).c_str(), stderr);
    }
    return n;
}
