// SPDX-License-Identifier: MIT
// The library's own definitions of the five support hooks.
//
// They are exported with default visibility and the library calls them only
// through the dynamic symbol table, so a host that defines a function of the
// same name replaces them for the library's calls too.  They must never be
// inlined into, or bound directly by, the rest of the library: keep them in
// this file of their own and out of any link-time optimisation.
#include <tlv/status.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" {

__attribute__((noinline)) void *tlvu_malloc(uint32_t size) { return std::malloc(size); }

__attribute__((noinline)) void tlvu_free(void *block, uint32_t /*size*/) {
    if (block != nullptr) std::free(block);
}

__attribute__((noinline)) int32_t tlvu_error_print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vprintf(format, args);
    va_end(args);
    return written;
}

__attribute__((noinline)) int32_t tlvu_debug_print(const char * /*format*/, ...) { return 0; }

__attribute__((noinline)) void tlvu_assert(uint8_t /*condition*/) {}

}  // extern "C"
