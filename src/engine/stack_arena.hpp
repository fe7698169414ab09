// SPDX-License-Identifier: MIT
// Stack space that one exported call and the nested levels it reaches
// share last in first out: each level takes what it needs, at most what is
// left, and gives it back when it returns.  Nothing is allocated and
// nothing outlives the call.  The type indexes (type_index.hpp) and the
// element counters (counters.hpp) each have one, whose size is the stack
// bound those files describe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tlv::engine {

template <class Word, size_t Words, size_t Align>
class StackArena {
public:
    StackArena() = default;
    StackArena(const StackArena &) = delete;
    StackArena &operator=(const StackArena &) = delete;

    size_t left() const { return Words - used_; }
    // `n` words, at most left(): the caller has checked.
    Word *take(size_t n) {
        Word *at = words_ + used_;
        used_ += n;
        return at;
    }
    void give_back(size_t n) { used_ -= n; }

private:
    alignas(Align) Word words_[Words];
    size_t used_ = 0;
};

constexpr size_t kIndexSpaceBytes = 8192;
constexpr size_t kCounterSlots = 1024;

// The bytes of the type indexes' slots.
using IndexSpace = StackArena<uint8_t, kIndexSpaceBytes, 8>;
// The counters' 32-bit words, aligned to a cache line: measured 10% faster
// per decode than where the frame happened to place them (their loads and
// stores are on the path from one element's slot to the next).
using CounterSpace = StackArena<uint32_t, kCounterSlots, 64>;

}  // namespace tlv::engine
