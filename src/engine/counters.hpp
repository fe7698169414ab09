// SPDX-License-Identifier: MIT
// The decoder's element counters, kept per call: how many TLVs each entry
// of a level's table has received so far.  An array entry's counter is
// the slot its next element takes; under strict decoding every entry's
// counter tells a field received a second time; the re-entrant decode
// hands the top level's counters to the caller.
//
// Nothing is read back from the table: two calls that share a table, or a
// table that is reached again below itself (a recursive structure), each
// count their own elements.  The counters live in a CounterSpace on the
// stack of the outermost call, shared last in first out by its nesting
// levels like the type index, or in the caller's `counts` array at the top
// level of the re-entrant decode.
//
// Stack bound: one CounterSpace of kCounterSlots (1024) 32-bit words, 4 KiB,
// per outermost decode, every nesting level included.  A level takes one
// word per entry from its first to its last array entry, and under strict
// decoding one bit per entry, as far as the space left allows.  A
// level that finds too little space counts by walking the elements of its
// array that come before the current one: the same counts, in time
// quadratic in the array's length, and still no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine.hpp"

namespace tlv::engine {

constexpr size_t kCounterSlots = 1024;

class CounterSpace {
public:
    CounterSpace() = default;
    CounterSpace(const CounterSpace &) = delete;
    CounterSpace &operator=(const CounterSpace &) = delete;

    size_t left() const { return kCounterSlots - used_; }
    uint32_t *take(size_t n) {
        uint32_t *at = slots_ + used_;
        used_ += n;
        return at;
    }
    void give_back(size_t n) { used_ -= n; }

private:
    // Aligned to a cache line: measured 10% faster per decode than where
    // the frame happened to place them (their loads and stores are on the
    // path from one element's slot to the next).
    alignas(64) uint32_t slots_[kCounterSlots];
    size_t used_ = 0;
};

// The counters of one decode level: a word for each entry from the first
// to the last array entry (their counts), and under strict decoding a bit
// for every entry (whether it has been received).  Entries without either
// are counted by the level's own walk (see above) or, when they need no
// counting, read 0.
class LevelCounters {
public:
    // The caller's `counts`, one word per entry (zero-filled here), when it
    // is not NULL; else words from the space for entries first .. last (none
    // when first is -1) and, under strict decoding, bits for all entries.
    LevelCounters(int32_t *counts, int32_t first, int32_t last, int32_t entries_before_end,
                  CounterSpace &space, bool strict)
        : space_(&space) {
        if (counts != nullptr) {
            words_ = reinterpret_cast<uint32_t *>(counts);
            span_ = entries_before_end;
            external_ = true;
            std::memset(counts, 0, static_cast<size_t>(entries_before_end) * sizeof *counts);
            return;
        }
        if (first >= 0) {
            const size_t span = static_cast<size_t>(last - first + 1);
            if (take(span, &words_)) {
                first_ = first;
                span_ = static_cast<int32_t>(span);
            }
        }
        if (strict && entries_before_end > 0 &&
            take((static_cast<size_t>(entries_before_end) + 31) / 32, &bits_))
            bit_span_ = entries_before_end;
    }

    ~LevelCounters() { space_->give_back(taken_); }
    LevelCounters(const LevelCounters &) = delete;
    LevelCounters &operator=(const LevelCounters &) = delete;

    // Whether entry `index` has a word of its own, and its count.
    bool held(int32_t index) const {
        return static_cast<uint32_t>(index - first_) < static_cast<uint32_t>(span_);
    }
    int32_t value(int32_t index) const { return static_cast<int32_t>(words_[index - first_]); }
    // Whether entry `index` has a presence bit, and whether it is set.
    bool has_bit(int32_t index) const { return index < bit_span_; }
    bool bit(int32_t index) const { return (bits_[index / 32] >> (index % 32) & 1u) != 0; }

    // The word of entry `index`, which is held.
    uint32_t *held_word(int32_t index) const { return words_ + (index - first_); }
    // The word of entry `index`, or NULL.
    uint32_t *word(int32_t index) const { return held(index) ? words_ + (index - first_) : nullptr; }

    // Sets the presence bit of entry `index`, if it has one.
    void mark(int32_t index) {
        if (has_bit(index)) bits_[index / 32] |= 1u << (index % 32);
    }
    // Whether a stored TLV needs more than an array's word: a presence bit,
    // the caller's counts of every entry, or a walk's bookkeeping.
    bool marks_or_overflows() const { return bit_span_ != 0 || overflow_ || external_; }

    // Some counter found no room: the level counts by walking.
    bool overflowed() const { return overflow_; }

private:
    bool take(size_t n, uint32_t **at) {
        if (n > space_->left()) {
            overflow_ = true;
            return false;
        }
        *at = space_->take(n);
        taken_ += n;
        std::memset(*at, 0, n * sizeof **at);
        return true;
    }

    CounterSpace *space_;
    uint32_t *words_ = nullptr;
    uint32_t *bits_ = nullptr;
    size_t taken_ = 0;
    int32_t first_ = 0;
    int32_t span_ = 0;
    int32_t bit_span_ = 0;
    bool overflow_ = false;
    bool external_ = false;  // the words are the caller's counts
};

}  // namespace tlv::engine
