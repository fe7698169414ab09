// SPDX-License-Identifier: MIT
// Runs a piece of test code on a thread of its own with a small stack, the
// size that applications give their worker threads, and measures how much
// of that stack the code used: the stack is painted with a pattern before
// the thread starts, and the deepest byte that no longer holds it marks the
// high-water line.  The count includes what the C library keeps at the top
// of a thread's stack (its thread descriptor and static TLS).
#pragma once

#include <pthread.h>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif
#endif
#ifndef VALGRIND_MAKE_MEM_DEFINED
#define VALGRIND_MAKE_MEM_DEFINED(address, size) ((void)(address), (void)(size))
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace tlvtest {

constexpr size_t kSmallStack = 256 * 1024;

// Runs `work` to completion on a thread with a `size`-byte stack and returns
// the bytes of that stack that it used; 0 when the thread could not start.
inline size_t run_on_small_stack(const std::function<void()> &work, size_t size = kSmallStack) {
    constexpr uint8_t kPaint = 0x5A;
    void *stack = nullptr;
    if (posix_memalign(&stack, 4096, size) != 0) return 0;
    std::memset(stack, kPaint, size);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    pthread_t thread;
    auto body = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    const bool started =
        pthread_create(&thread, &attr, body, const_cast<std::function<void()> *>(&work)) == 0;
    pthread_attr_destroy(&attr);
    size_t used = 0;
    if (started) {
        pthread_join(thread, nullptr);
        // The stack grows down: the lowest byte that lost its paint is the
        // deepest the thread went.  (Under valgrind the finished thread's
        // stack counts as released: it is made readable again here.)
        VALGRIND_MAKE_MEM_DEFINED(stack, size);
        const uint8_t *bytes = static_cast<const uint8_t *>(stack);
        size_t untouched = 0;
        while (untouched < size && bytes[untouched] == kPaint) ++untouched;
        used = size - untouched;
    }
    std::free(stack);
    return used;
}

}  // namespace tlvtest
