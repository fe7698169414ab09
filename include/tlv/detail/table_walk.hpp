// SPDX-License-Identifier: MIT
// The tables that a template table reaches through its entries' sub-tables,
// each visited once however many entries and paths lead to it.
//
// A walk that followed every path would visit a table once per path: a
// chain of distinct tables with two nested entries each doubles the visits
// at every level.  This walk remembers the tables it has met in a fixed
// array on the stack (no allocation, no hook call) and visits them nearest
// first, so that each is visited at the smallest nesting level any path
// reaches it at.
//
// Part of the installed interface only as an implementation detail of
// <tlv/tlv.hpp>.
#pragma once

#include <tlv/detail/entry_kinds.h>
#include <tlv/template.h>

#include <cstddef>

namespace tlv::detail {

/// The entries that follow a table's header.
inline const tlvu_template_entry *entries(const tlvu_template_table *t) noexcept {
    return reinterpret_cast<const tlvu_template_entry *>(t + 1);
}

/// Most distinct tables one walk remembers (2 KiB of stack on a 64-bit
/// target).
constexpr std::size_t walk_capacity = 256;

/// How a walk over the tables a table reaches ended.
enum class walk_end {
    finished,  ///< every table reached was visited
    stopped,   ///< the visitor asked to stop
    too_many   ///< more than walk_capacity distinct tables: not all were visited
};

/// Whether `t` is among the first `n` tables of `seen`.
inline bool already_seen(const tlvu_template_table *const *seen, std::size_t n,
                         const tlvu_template_table *t) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        if (seen[i] == t) return true;
    return false;
}

/**
 * Visits `root` and every table it reaches through sub-tables, each once,
 * in order of nesting level: calls visit(table, level), `root` being level
 * 0 and a table's level the fewest sub-table steps from `root` to it.  The
 * walk ends early when visit returns true, and when it meets more than
 * walk_capacity distinct tables (the tables met before are visited first).
 * `root` must not be NULL.
 */
template <class Visit>
walk_end walk_tables(const tlvu_template_table *root, Visit &&visit) {
    const tlvu_template_table *seen[walk_capacity];
    std::size_t met = 0;
    seen[met++] = root;
    int level = 0;
    std::size_t level_end = 1;  // where the tables of the next level begin in `seen`
    for (std::size_t i = 0; i < met; ++i) {
        if (i == level_end) {
            ++level;
            level_end = met;
        }
        if (visit(seen[i], level)) return walk_end::stopped;
        for (const tlvu_template_entry *e = entries(seen[i]); !tlv_entry_is_terminator(e); ++e) {
            const tlvu_template_table *sub = e->sub_table;
            if (sub == nullptr || already_seen(seen, met, sub)) continue;
            if (met == walk_capacity) return walk_end::too_many;
            seen[met++] = sub;
        }
    }
    return walk_end::finished;
}

/// Whether a table has an entry of a variable array (TLVU_EF_VAR_ARRAY).
inline bool has_variable_entry(const tlvu_template_table *t) noexcept {
    for (const tlvu_template_entry *e = entries(t); !tlv_entry_is_terminator(e); ++e)
        if (tlv_entry_has(e, TLVU_EF_VAR_ARRAY)) return true;
    return false;
}

/**
 * True when decoding under `t` can need more than its struct_size: a
 * variable array in it or in a table it reaches.  A table reached only
 * deeper than the library's nesting limit counts as variable, and so does
 * every table that reaches more than walk_capacity distinct tables: the
 * answer errs towards asking the library for the size.  False for NULL.
 */
inline bool has_variable_part(const tlvu_template_table *t) noexcept {
    if (t == nullptr) return false;
    const walk_end end = walk_tables(t, [](const tlvu_template_table *table, int level) {
        return level > TLVU_MAX_NESTING || has_variable_entry(table);
    });
    return end != walk_end::finished;
}

}  // namespace tlv::detail
