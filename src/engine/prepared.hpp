// SPDX-License-Identifier: MIT
// A prepared table: the lasting type indexes of a table and of every table
// it reaches, built once by tlvu_table_prepare, after which the calls that
// take it only read it.  One block from tlvu_malloc holds the header, one
// level per distinct table, a hash of the tables' addresses (the nested
// levels of a decode find their sub-table's index there) and the indexes'
// slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine.hpp"
#include "type_index.hpp"

namespace tlv::engine {

// One table and its index.
struct PreparedLevel {
    const tlvu_template_table *table;
    EntryIndex index;
};

class Prepared {
public:
    // Made in the block that build() allocates.  The class's own placement
    // form keeps the library from defining the global one (a name outside
    // its own) where the compiler does not inline it.
    static void *operator new(size_t, void *at) noexcept { return at; }

    // The index of `table`, or NULL when the preparation did not reach it.
    const EntryIndex *index_of(const tlvu_template_table *table) const;
    // The table the preparation started from.
    const tlvu_template_table *root() const { return levels_[0].table; }

    // Builds the prepared form of `table` and every table it reaches;
    // TLV_RC_NO_MEMORY when a block cannot be had.
    [[nodiscard]] static int32_t build(const tlvu_template_table *table, Prepared **out);
    static void release(Prepared *prepared);

    static uint32_t home(const tlvu_template_table *table, uint32_t slots) {
        const auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(table));
        return static_cast<uint32_t>(((a >> 3) * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
    }

    uint32_t bytes_;          // the block's size, for tlvu_free
    uint32_t n_levels_;
    uint32_t n_slots_;        // a power of two, at most half full
    PreparedLevel *levels_;   // n_levels_
    uint32_t *slots_;         // level number + 1, 0 empty
};

// The type index of one decode level: the prepared table's when the call
// has one that reaches `table`, else one built in the call's space.
// (An index of no table is empty and takes no space.)
class LevelIndex {
public:
    LevelIndex(const tlvu_template_table *table, const DecodeCall &call)
        : prepared_(call.prepared != nullptr ? call.prepared->index_of(table) : nullptr),
          built_(prepared_ != nullptr ? nullptr : table, call.index) {}
    LevelIndex(const LevelIndex &) = delete;
    LevelIndex &operator=(const LevelIndex &) = delete;

    const EntryIndex &get() const { return prepared_ != nullptr ? *prepared_ : built_; }

private:
    const EntryIndex *prepared_;
    const EntryIndex built_;
};

}  // namespace tlv::engine

// The public name of the opaque type.
struct tlvu_prepared_table : tlv::engine::Prepared {};
