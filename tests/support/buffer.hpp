// SPDX-License-Identifier: MIT
// Test buffers with guard bytes: a capacity's worth of bytes that the test
// may inspect, followed by canary bytes that no operation may touch.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tlvtest {

using Bytes = std::vector<uint8_t>;

class GuardedBuffer {
public:
    static constexpr uint8_t kFill = 0xEE;
    static constexpr uint8_t kCanary = 0xC5;
    static constexpr size_t kGuard = 32;

    explicit GuardedBuffer(size_t capacity) : capacity_(capacity), bytes_(capacity + kGuard, kFill) {
        std::memset(bytes_.data() + capacity, kCanary, kGuard);
    }

    uint8_t *data() { return bytes_.data(); }
    const uint8_t *data() const { return bytes_.data(); }
    size_t capacity() const { return capacity_; }

    // Makes the first four bytes an empty array's count word.
    GuardedBuffer &empty_array() {
        std::memset(bytes_.data(), 0, 4);
        return *this;
    }

    Bytes head(size_t n) const { return Bytes(bytes_.begin(), bytes_.begin() + n); }
    Bytes all() const { return bytes_; }

    bool canaries_intact() const {
        for (size_t i = capacity_; i < bytes_.size(); ++i)
            if (bytes_[i] != kCanary) return false;
        return true;
    }

private:
    size_t capacity_;
    Bytes bytes_;
};

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes filler(size_t n, uint8_t start = 0) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(start + i);
    return out;
}

}  // namespace tlvtest
