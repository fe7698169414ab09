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
// The words are numbered by array entry, so a table's size and the place
// of its arrays in it cost nothing: a level whose array entries lie within
// kDenseSpan entries of each other (or fill at least half of the span from
// the first to the last) takes a word per entry of that span, any other
// level a word per array entry and a word for each array entry's number,
// looked up by a binary search.  Under strict decoding a
// level also takes one bit per entry.  Every lookup costs the same however
// many elements came before: a decode is linear in its input.
//
// Stack bound: one CounterSpace of kCounterSlots (1024) 32-bit words, 4 KiB,
// per outermost decode, every nesting level included.  What the levels on
// the deepest path of the received array need (words_for() of each) is
// summed by the size pass, and a decode that needs more is refused before
// anything is allocated or stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine.hpp"
#include "type_index.hpp"

namespace tlv::engine {

// Spans of array entries up to this long are counted by entry number.
constexpr int32_t kDenseSpan = 64;

// The counters of one decode level: a word per array entry (their counts),
// and under strict decoding a bit for every entry (whether it has been
// received).  With the caller's `counts` every entry has a word of its own.
class LevelCounters {
public:
    // Whether a level counts its arrays by entry number over their span.
    static bool dense(const EntryIndex &lookup) {
        const int32_t span = lookup.last_counted() - lookup.first_counted() + 1;
        return span <= kDenseSpan || span <= 2 * lookup.counted();
    }

    // The words a level takes from the space: none for the caller's counts.
    [[gnu::noinline]] static size_t words_for(const EntryIndex &lookup, bool strict,
                                              bool external) {
        if (external) return 0;
        size_t words = 0;
        if (lookup.first_counted() >= 0)
            words = dense(lookup)
                        ? static_cast<size_t>(lookup.last_counted() - lookup.first_counted() + 1)
                        : 2 * static_cast<size_t>(lookup.counted());
        if (strict) words += (static_cast<size_t>(lookup.size()) + 31) / 32;
        return words;
    }

    // The caller's `counts`, one word per entry (zero-filled here), when it
    // is not NULL; else words from the space, which the size pass has
    // found large enough (words_for).
    LevelCounters(int32_t *counts, const EntryIndex &lookup, CounterSpace &space, bool strict)
        : space_(&space) {
        const int32_t n_entries = lookup.size();
        if (counts != nullptr) {
            words_ = reinterpret_cast<uint32_t *>(counts);
            space_ = nullptr;
            std::memset(counts, 0, static_cast<size_t>(n_entries) * sizeof *counts);
            return;
        }
        const int32_t first = lookup.first_counted();
        if (first >= 0) {
            first_ = first;
            if (dense(lookup)) {
                words_ = take(static_cast<size_t>(lookup.last_counted() - first + 1));
            } else {
                const size_t numbers = static_cast<size_t>(lookup.counted());
                words_ = take(numbers);
                number_ = reinterpret_cast<int32_t *>(take(numbers));
                const tlvu_template_entry *e = entries(lookup.table());
                int32_t n = 0;
                for (int32_t i = first; i <= lookup.last_counted(); ++i)
                    if (GroupRule::counted(e[i])) number_[n++] = i;
            }
        }
        if (strict && n_entries > 0) bits_ = take((static_cast<size_t>(n_entries) + 31) / 32);
    }

    ~LevelCounters() {
        if (space_ != nullptr) space_->give_back(taken_);
    }
    LevelCounters(const LevelCounters &) = delete;
    LevelCounters &operator=(const LevelCounters &) = delete;

    // The word of array entry `index`.
    [[gnu::always_inline]] uint32_t *array_word(int32_t index) const {
        if (number_ == nullptr) return words_ + (index - first_);
        return searched_word(index);
    }
    // The word of an entry outside an array: only the caller's counts
    // have one.
    uint32_t *other_word(int32_t index) const { return external() ? words_ + index : nullptr; }

    // Whether entry `index` has a presence bit (every entry has one under
    // strict decoding without the caller's counts), and whether it is set.
    bool has_bit(int32_t) const { return bits_ != nullptr; }
    bool bit(int32_t index) const { return (bits_[index / 32] >> (index % 32) & 1u) != 0; }

    // Sets the presence bit of entry `index`, if it has one.
    void mark(int32_t index) {
        if (has_bit(index)) bits_[index / 32] |= 1u << (index % 32);
    }
    // Whether a stored TLV needs more than an array's word: a presence bit
    // or the caller's counts of every entry.
    bool marks() const { return bits_ != nullptr || external(); }

private:
    // The words are the caller's counts.
    bool external() const { return space_ == nullptr; }

    uint32_t *take(size_t n) {
        uint32_t *at = space_->take(n);
        taken_ += n;
        std::memset(at, 0, n * sizeof *at);
        return at;
    }

    // The word of an array entry among the numbered ones, which follow
    // the words in the space.
    [[gnu::noinline]] uint32_t *searched_word(int32_t index) const {
        const auto numbers = reinterpret_cast<uint32_t *>(number_) - words_;
        int32_t low = 0, high = static_cast<int32_t>(numbers) - 1;
        while (low < high) {
            const int32_t mid = low + (high - low) / 2;
            if (number_[mid] < index)
                low = mid + 1;
            else
                high = mid;
        }
        return words_ + low;
    }

    CounterSpace *space_;  // NULL with the caller's counts
    uint32_t *words_ = nullptr;
    uint32_t *bits_ = nullptr;
    int32_t *number_ = nullptr;  // the array entries' numbers, ascending
    size_t taken_ = 0;
    int32_t first_ = 0;
};

}  // namespace tlv::engine
