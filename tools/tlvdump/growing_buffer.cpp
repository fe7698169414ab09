// SPDX-License-Identifier: MIT
#include "growing_buffer.hpp"

#include <sys/mman.h>

namespace tlvdump {

GrowingBuffer::~GrowingBuffer() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
}

bool GrowingBuffer::reserve(size_t capacity) {
    // Never shrinks the mapping.
    if (capacity <= capacity_) return true;
    void *map = data_ == nullptr
                    ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                    : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    // A failed mremap leaves the old mapping in place, so data_ and capacity_ still describe it.
    if (map == MAP_FAILED) return false;
    // The mapping may have moved, so pointers taken from data() earlier are no longer valid.
    data_ = static_cast<uint8_t *>(map);
    capacity_ = capacity;
    return true;
}

}  // namespace tlvdump
