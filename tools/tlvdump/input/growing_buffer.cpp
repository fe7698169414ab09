// SPDX-License-Identifier: MIT
#include "input/growing_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace tlvdump {

// Grows one anonymous block of memory, in place where it can. The first reserve() sets aside most_
// bytes with no access, and each growth then opens more of them with mprotect, so data_ stays
// where it is. If that first mmap fails, growth goes through grow_mapping(), which may move the
// block, so a pointer from data() must be taken again after reserve().
GrowingBuffer::~GrowingBuffer() {
    if (data_ != nullptr) ::munmap(data_, mapped_);
}

bool GrowingBuffer::reserve(size_t capacity) {
    if (capacity <= capacity_) return true;
    if (data_ == nullptr) {
        void *space = ::mmap(nullptr, most_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (space != MAP_FAILED) {
            data_ = static_cast<uint8_t *>(space);
            mapped_ = most_;
            set_aside_ = true;
        }
    }
    if (!set_aside_) return grow_mapping(capacity);
    if (capacity > mapped_) {
        errno = ENOMEM;
        return false;
    }
    // Whole pages, so that the next step starts on a page.
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 becomes 8192. Within a page of the end mapped_ itself is taken,
    // since rounding up could pass it.
    const size_t usable = capacity > mapped_ - page ? mapped_ : (capacity + page - 1) / page * page;
    if (::mprotect(data_ + capacity_, usable - capacity_, PROT_READ | PROT_WRITE) != 0) return false;
    capacity_ = usable;
    return true;
}

bool GrowingBuffer::grow_mapping(size_t capacity) {
    void *map = data_ == nullptr
                    ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                    : ::mremap(data_, mapped_, capacity, MREMAP_MAYMOVE);
    if (map == MAP_FAILED) return false;
    data_ = static_cast<uint8_t *>(map);
    capacity_ = mapped_ = capacity;
    return true;
}

}  // namespace tlvdump
