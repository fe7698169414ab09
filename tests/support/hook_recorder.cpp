// SPDX-License-Identifier: MIT
// The host's own support hooks; see hook_recorder.hpp.
#include "hook_recorder.hpp"

#include <tlv/status.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tlvtest {

HookLog &hooks() {
    static HookLog log;
    return log;
}

std::string HookLog::error_text() const {
    std::string all;
    for (const std::string &e : errors) all += e;
    return all;
}

namespace {

std::string format(const char *fmt, va_list args) {
    char buf[1024];
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    return n < 0 ? std::string("<format error>") : std::string(buf);
}

}  // namespace

}  // namespace tlvtest

using tlvtest::hooks;

extern "C" {

void *tlvu_malloc(uint32_t size) {
    tlvtest::HookLog &log = hooks();
    ++log.mallocs;
    if (log.fail_malloc_at == log.mallocs) return nullptr;
    // Never hand out NULL for a size of 0: a NULL means failure here.
    void *block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    // New blocks hold a pattern, never zeros by luck: what the library
    // promises to zero-fill it must zero itself.
    std::memset(block, 0xA5, size == 0 ? 1 : size);
    log.live[block] = size;
    return block;
}

void tlvu_free(void *block, uint32_t size) {
    if (block == nullptr) return;
    tlvtest::HookLog &log = hooks();
    ++log.frees;
    auto it = log.live.find(block);
    if (it == log.live.end()) {
        log.misuse.push_back("tlvu_free of a block that is not live");
    } else {
        if (it->second != size)
            log.misuse.push_back("tlvu_free with length " + std::to_string(size) +
                                 " of a block of " + std::to_string(it->second));
        log.live.erase(it);
    }
    std::free(block);
}

int32_t tlvu_error_print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    hooks().errors.push_back(tlvtest::format(format, args));
    va_end(args);
    return static_cast<int32_t>(hooks().errors.back().size());
}

int32_t tlvu_debug_print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    hooks().traces.push_back(tlvtest::format(format, args));
    va_end(args);
    return 0;
}

void tlvu_assert(uint8_t condition) {
    if (condition != 0)
        ++hooks().passed_asserts;
    else
        ++hooks().failed_asserts;
}

}  // extern "C"
