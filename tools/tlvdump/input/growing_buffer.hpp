// SPDX-License-Identifier: MIT
// Memory for input of unknown size (a pipe, a terminal), grown without
// copying.  The address space for the most it may ever hold is set aside
// at the start (no memory is used until bytes arrive), and pages are made
// usable as the input grows: a 32-bit process can read close to 2 GiB,
// which doubling a heap block cannot do (old and new block together need
// three times the space).  When that much address space cannot be set
// aside, the buffer grows as an anonymous mapping that the kernel moves
// (mremap) when it must.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tlvdump {

class GrowingBuffer {
public:
    explicit GrowingBuffer(size_t most) : most_(most) {}
    GrowingBuffer(const GrowingBuffer &) = delete;
    GrowingBuffer &operator=(const GrowingBuffer &) = delete;
    ~GrowingBuffer();

    // Makes room for at least `capacity` bytes (at most the `most` given at
    // construction), keeping the bytes already there; false (errno set)
    // when the memory cannot be had.
    [[nodiscard]] bool reserve(size_t capacity);

    uint8_t *data() { return data_; }
    const uint8_t *data() const { return data_; }
    size_t capacity() const { return capacity_; }

private:
    [[nodiscard]] bool grow_mapping(size_t capacity);

    size_t most_;
    uint8_t *data_ = nullptr;
    size_t capacity_ = 0;
    size_t mapped_ = 0;      // bytes of address space held at data_
    bool set_aside_ = false;  // mapped_ is most_, usable up to capacity_
};

}  // namespace tlvdump
