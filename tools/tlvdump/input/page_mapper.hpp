// SPDX-License-Identifier: MIT
// Maps the pages of a large mapped input in the background.
//
// A mapped file's pages are entered into the page table on first touch, one
// fault at a time, and the fault stops whoever touches.  A check of a large
// capture spends about a quarter of its time waiting on those faults.  The
// mapper touches every page from the start on a thread of its own, so the
// faults are taken there while the tool reads pages already entered.  What
// the tool reads does not depend on the mapper: a page the mapper has not
// reached yet is faulted in by the reader as usual.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>

namespace tlvdump {

class PageMapper {
public:
    // Inputs smaller than this are mapped faster than a thread starts.
    static constexpr size_t smallest = size_t{16} << 20;

    PageMapper() = default;
    PageMapper(const PageMapper &) = delete;
    PageMapper &operator=(const PageMapper &) = delete;
    ~PageMapper() { stop(); }

    // Stops the thread and waits for it.  The owner of the mapping calls
    // this before it unmaps.
    void stop();

    // Starts touching the `size` bytes at `map` (a read-only mapping) when
    // they are at least `smallest`.  Without a thread nothing is lost but
    // the head start.
    void start(const void *map, size_t size);

private:
    static void *run(void *self);

    const volatile unsigned char *map_ = nullptr;
    size_t size_ = 0;
    std::atomic<bool> stop_{false};
    pthread_t thread_{};
    bool running_ = false;
};

}  // namespace tlvdump
