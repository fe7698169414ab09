// SPDX-License-Identifier: MIT
// The fuzz targets' own diagnostic hooks: every message is still formatted
// (so its arguments are checked under the sanitizers) but nothing is
// printed, which keeps the fuzzers fast and their logs readable.
#include <tlv/status.h>

#include <cstdarg>
#include <cstdio>

extern "C" int32_t tlvu_error_print(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return n;
}
