// SPDX-License-Identifier: MIT
#include "input/page_mapper.hpp"

#include <unistd.h>

namespace tlvdump {

// Runs a thread that reads one byte per page of a mapping, so that pages are faulted in ahead of
// the reader. start() sets map_ and size_ before creating the thread; stop() raises a flag checked
// at each page, then joins, after which the mapping may go.
void PageMapper::stop() {
    if (!running_) return;
    stop_.store(true, std::memory_order_relaxed);
    pthread_join(thread_, nullptr);
    running_ = false;
}

void PageMapper::start(const void *map, size_t size) {
    if (running_ || size < smallest) return;
    map_ = static_cast<const volatile unsigned char *>(map);
    size_ = size;
    // When no thread could be created this stays false, and stop() then has nothing to join.
    running_ = pthread_create(&thread_, nullptr, &PageMapper::run, this) == 0;
}

void *PageMapper::run(void *self) {
    PageMapper &m = *static_cast<PageMapper *>(self);
    const long page = sysconf(_SC_PAGESIZE);
    const size_t step = page > 0 ? static_cast<size_t>(page) : 4096;
    for (size_t at = 0; at < m.size_; at += step) {
        if (m.stop_.load(std::memory_order_relaxed)) break;
        (void)m.map_[at];  // a read fault enters the page (and its neighbours)
    }
    return nullptr;
}

}  // namespace tlvdump
