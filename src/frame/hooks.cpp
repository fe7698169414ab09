// SPDX-License-Identifier: MIT
// The library's own definitions of the five support hooks.
//
// They are exported with default visibility and the library calls them only
// through the dynamic symbol table, so a host that defines a function of the
// same name replaces them for the library's calls too.  They must never be
// inlined into, or bound directly by, the rest of the library: keep them in
// this file of their own and out of any link-time optimisation.
//
// In the static library (TLV_WEAK_HOOKS) the definitions are weak: a
// program linked with libtlv.a that defines a hook replaces this one there,
// as it does through the dynamic symbol table for the shared library, and
// the rest of this file still links in for the hooks it leaves alone.
#include <tlv/status.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#ifdef TLV_WEAK_HOOKS
#define TLV_HOOK __attribute__((noinline, weak))
#else
#define TLV_HOOK __attribute__((noinline))
#endif

extern "C" {

TLV_HOOK void *tlvu_malloc(uint32_t size) { return std::malloc(size); }

TLV_HOOK void tlvu_free(void *block, uint32_t /*size*/) {
    if (block != nullptr) std::free(block);
}

TLV_HOOK int32_t tlvu_error_print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vprintf(format, args);
    va_end(args);
    return written;
}

TLV_HOOK int32_t tlvu_debug_print(const char * /*format*/, ...) { return 0; }

TLV_HOOK void tlvu_assert(uint8_t /*condition*/) {}

}  // extern "C"
