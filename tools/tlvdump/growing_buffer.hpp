// SPDX-License-Identifier: MIT
// Memory for input of unknown size (a pipe, a terminal), grown without
// copying: an anonymous mapping that the kernel moves to a larger place
// when it must (mremap), so growing to N bytes never needs N more bytes
// beside the old ones.  A 32-bit process can read close to 2 GiB this way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tlvdump {

class GrowingBuffer {
public:
    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer &) = delete;
    GrowingBuffer &operator=(const GrowingBuffer &) = delete;
    ~GrowingBuffer();

    // Makes room for at least `capacity` bytes, keeping the bytes already
    // there; false (errno set) when the memory cannot be had.
    [[nodiscard]] bool reserve(size_t capacity);

    uint8_t *data() { return data_; }
    const uint8_t *data() const { return data_; }
    size_t capacity() const { return capacity_; }

private:
    uint8_t *data_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace tlvdump
