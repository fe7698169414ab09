// SPDX-License-Identifier: MIT
// Internal interface of the template-table engine: table access, entry
// kinds, byte limits, the bounded element walk and the workers that the
// exported functions pass their arguments to.  The workers carry the names
// that the engine's messages print.
#pragma once

#include <tlv/detail/entry_kinds.h>
#include <tlv/detail/wire16.h>
#include <tlv/template.h>

#include <cstdint>
#include <cstring>

#include "../arrays/array_core.hpp"
#include "stack_arena.hpp"

namespace tlv::engine {

// ---- table access -------------------------------------------------------------

inline tlvu_template_entry *entries(tlvu_template_table *table) {
    return reinterpret_cast<tlvu_template_entry *>(reinterpret_cast<char *>(table) +
                                                   sizeof(tlvu_template_table));
}

inline const tlvu_template_entry *entries(const tlvu_template_table *table) {
    return reinterpret_cast<const tlvu_template_entry *>(reinterpret_cast<const char *>(table) +
                                                         sizeof(tlvu_template_table));
}

// The two run-time words of an entry (cur_idx, group_len) are read and
// written with relaxed atomic accesses: calls on several threads may share
// a table, and each store is a whole value that some call computed.
inline int32_t load_word(const int32_t &word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
inline void store_word(int32_t &word, int32_t value) {
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

// The entry kinds are those of <tlv/detail/entry_kinds.h>.
inline bool is_terminator(const tlvu_template_entry &e) { return tlv_entry_is_terminator(&e) != 0; }

inline bool has(const tlvu_template_entry &e, uint32_t flag) {
    return tlv_entry_has(&e, flag) != 0;
}

inline bool table_net_order(const tlvu_template_table *table) {
    return (table->table_flags & TLVU_TF_HOST_ORDER) == 0;
}

inline int32_t endian_of(const tlvu_template_entry &e) { return has(e, TLVU_EF_ENDIAN) ? 1 : 0; }

// How an entry travels, in the order of precedence every operation uses.
enum class Kind { array, userdef, nested, group_member, group_head, plain };

inline Kind kind_of(const tlvu_template_entry &e) {
    if (tlv_entry_is_array(&e)) return Kind::array;
    if (tlv_entry_is_userdef(&e)) return Kind::userdef;
    if (e.sub_table != nullptr) return Kind::nested;
    if (has(e, TLVU_EF_GROUP))
        return tlv_entry_is_group_head(&e) ? Kind::group_head : Kind::group_member;
    return Kind::plain;
}

// How each element of an array entry travels.
enum class ElementKind { userdef, nested, plain };

inline ElementKind element_kind_of(const tlvu_template_entry &e) {
    if (tlv_entry_is_userdef(&e)) return ElementKind::userdef;
    if (e.sub_table != nullptr) return ElementKind::nested;
    return ElementKind::plain;
}

// Element capacity of a fixed array.
inline int32_t fixed_capacity(const tlvu_template_entry &e) {
    return e.elem_sz > 0 ? e.array_size / e.elem_sz : 0;
}

inline bool is_counted(const tlvu_template_entry &e) { return tlv_entry_is_counted(&e) != 0; }

// The count word of a bounded array in `structure` (read and written
// through memcpy: the word may lie anywhere in a caller's bytes).
inline int32_t read_count(const tlvu_template_entry &e, const void *structure) {
    int32_t n;
    std::memcpy(&n, static_cast<const uint8_t *>(structure) + (int64_t{e.offset} - 4), sizeof n);
    return n;
}
inline void write_count(const tlvu_template_entry &e, void *structure, int32_t n) {
    std::memcpy(static_cast<uint8_t *>(structure) + (int64_t{e.offset} - 4), &n, sizeof n);
}

// Elements of an array entry that the encoder and the size calculation
// visit: a fixed array's capacity (also when both array flags are set), a
// bounded array's count word (its capacity when there is no structure to
// read, `present` false), a variable array's count_fn; never negative,
// except -1 for a bounded array whose count lies outside 0 to its capacity,
// which the callers refuse (Nesting::refuse_count).
int32_t encoded_element_count(const tlvu_template_entry &e, void *structure,
                              bool present = true);

// Address of `offset` + k * `elem_sz` bytes from `base`.  `ok` is false when
// that offset does not fit in a signed 32-bit number.  Negative offsets are
// allowed: a group member may lie before its head in the structure.  The
// arithmetic is done on the integer value of the address, so a NULL
// structure (sizes of tables without callbacks do not depend on it) stays
// well defined.
struct Address {
    uint8_t *at;
    bool ok;
};

inline Address field_address(const void *base, int64_t offset, int64_t k = 0,
                             int64_t elem_sz = 0) {
    const int64_t by = offset + k * elem_sz;
    if (by < INT32_MIN || by > INT32_MAX) return {nullptr, false};
    const uintptr_t at = reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(by);
    return {reinterpret_cast<uint8_t *>(at), true};
}

// Size of the TLV element for a value of `length` bytes: 4 + the low 16 bits
// of the length, in 16-bit arithmetic, as the array defines it.
inline uint32_t element_size(int64_t length) { return tlv_wire_element_size(length); }

// The longest value a 16-bit TLV can carry.
constexpr int64_t kMaxValueLength = TLV_ARRAY16_MAX_LENGTH;

// ---- scalars in network order ---------------------------------------------------

inline bool host_is_big_endian() { return tlv_wire_host_is_big_endian() != 0; }

// Converts a 2-, 4- or 8-byte scalar between host and network order (the
// conversion is its own inverse).  Other sizes are left alone.
inline void swap_scalar(uint8_t *bytes, int64_t size) { tlv_wire_swap(bytes, size); }

using tlv::arrays::copy_value;

// Copies a 2-, 4- or 8-byte scalar from `from` to `to` converted between
// host and network order (the bytes may lie at any address).
inline void copy_swapped(uint8_t *to, const uint8_t *from, int64_t size) {
    copy_value(to, from, static_cast<size_t>(size));
    swap_scalar(to, size);
}

inline bool is_scalar_size(int64_t size) { return tlv_wire_is_scalar_size(size) != 0; }

// ---- byte limits and the bounded walk --------------------------------------------

// The bytes of an array that a walk may read.  "No limit" (a top-level
// alloc of 0 or less: the array is trusted) is kept apart from a bound of
// 0 bytes (an empty nested value).
struct Limit : tlv_wire_limit {
    static Limit none() { return Limit{{0, 0}}; }
    static Limit of(uint32_t n) { return Limit{{1, n}}; }
    static Limit from_alloc(int32_t alloc) {
        return alloc > 0 ? of(static_cast<uint32_t>(alloc)) : none();
    }
    bool exceeded_by(uint64_t total) const { return tlv_wire_past(*this, total) != 0; }
};

// What a refusal found: its reason (tlvu_decode_reason) and the two numbers
// it is about.
struct Fault {
    int32_t reason = TLVU_DR_NONE;
    int64_t length = 0;
    int64_t expected = 0;
};

using Element = tlv_wire_element;

// The elements the walks have read, counted only in the engine that the
// work tests build (TLV_COUNT_VISITS): a decode's work is shown as a number
// of element visits, not as a time.
#ifdef TLV_COUNT_VISITS
extern uint64_t element_visits;
inline void count_visit() { ++element_visits; }
#else
inline void count_visit() {}
#endif

// The messages of a bounded walk: they print (unless `who` is NULL, a
// walk of a call that reports its failure in one line of its own) and
// return the status.
[[nodiscard]] int32_t walk_truncated(const char *who, Limit limit, uint64_t total);
[[nodiscard]] int32_t walk_refused(const char *who, int32_t rc);

// Walks the elements of a 16-bit TLV array within a limit, reporting a
// truncation or a refused step under the name of the operation it serves.
// The running total counts 4 + length for every element, so the value
// bytes handed out always lie within the limit.  Everything is inline and
// the messages take values, so a walk's state never leaves the caller's
// registers.
class BoundedWalk {
public:
    BoundedWalk(const void *array, bool net, Limit limit, const char *who)
        : array_(array), net_(net), limit_(limit), who_(who) {}

    // TLV_RC_TRUNCATED (with its message) when the count word itself lies
    // beyond the limit.
    [[nodiscard]] int32_t check_count_word() const { return check_count_word(limit_, who_); }
    [[nodiscard]] static int32_t check_count_word(Limit limit, const char *who) {
        return limit.exceeded_by(4) ? walk_truncated(who, limit, 4) : TLV_RC_OK;
    }
    int32_t count() const { return count(array_, net_); }
    static int32_t count(const void *array, bool net) {
        using Packed16 = tlv::arrays::Layout<tlv::arrays::Packed16>;
        return tlv::arrays::as_signed(Packed16::count(array, net));
    }
    // Reads the next element; TLV_RC_TRUNCATED or the primitive's status on
    // failure, each with its message.
    [[nodiscard]] int32_t next(Element *out) {
        using Packed16 = tlv::arrays::Layout<tlv::arrays::Packed16>;
        if (!tlv_wire_header_within(limit_, total_)) return walk_truncated(who_, limit_, total_);
        // No array, or a stored count that is not positive, refuses every
        // step, as the array's own walk does.
        if (array_ == nullptr ||
            Packed16::walk_refused(tlv::arrays::read_count(tlv::arrays::bytes(array_), net_)))
            return walk_refused(who_, TLV_RC_ERROR);
        const uint8_t *header = next_header();
        Element el;
        const uint64_t after = tlv_wire_read(header, total_, net_, &el);
        count_visit();
        // On a truncation the walk stays before the element, which fault()
        // describes.
        if (tlv_wire_past(limit_, after)) return walk_truncated(who_, limit_, after);
        // The cursor steps by the element size as the array defines it.
        cursor_ = header + element_size(el.length);
        total_ = after;
        *out = el;
        return TLV_RC_OK;
    }

    uint64_t total() const { return total_; }
    const void *cursor() const { return cursor_; }
    // Where the header of the element that next() reads next begins.
    const uint8_t *next_header() const {
        return cursor_ != nullptr ? static_cast<const uint8_t *>(cursor_)
                                  : static_cast<const uint8_t *>(array_) + 4;
    }
    // The type of that element, or -1 when its header lies past the limit.
    int32_t next_type() const {
        if (limit_.exceeded_by(total_ + 4)) return -1;
        return tlv_wire_get16(next_header(), net_);
    }
    const Limit &limit() const { return limit_; }
    // What a failed next() met: the bytes up to the end of the element
    // that runs past the limit (of its header when that lies past it),
    // and the limit; a refused step otherwise.
    Fault fault(int32_t rc) const {
        if (rc != TLV_RC_TRUNCATED) return Fault{TLVU_DR_BAD_ARRAY, 0, 0};
        uint64_t end = total_ + 4;
        if (next_type() >= 0) end += tlv_wire_get16(next_header() + 2, net_);
        return Fault{TLVU_DR_TRUNCATED, static_cast<int64_t>(end), limit_.bytes};
    }
    void resume(const void *cursor, uint64_t total) {
        cursor_ = cursor;
        total_ = total;
    }

private:
    const void *array_;
    bool net_;
    Limit limit_;
    const char *who_;
    const void *cursor_ = nullptr;
    uint64_t total_ = 4;
};

// ---- nesting depth ----------------------------------------------------------------

// The level of the array an operation is working on: 0 for the array the
// caller passed, one more for every nested array below it.  The recursive
// operations refuse a level beyond TLVU_MAX_NESTING with one message; the
// levels above see that the refusal has been reported and add no message of
// their own.  Passed by value down the recursion; the flag lives in the
// exported call's frame, so nothing outlives the call.
class Nesting {
public:
    // The caller's array; `refused` is the exported call's own flag.
    static Nesting top(bool *refused) {
        *refused = false;
        return Nesting(0, refused);
    }
    Nesting below() const { return Nesting(level_ + 1, refused_); }
    // A nested array (not the caller's).
    bool nested() const { return level_ > 0; }
    int32_t level() const { return level_; }
    bool too_deep() const { return level_ > TLVU_MAX_NESTING; }
    // Prints "<who>: nesting deeper than 64 levels" once per call (never
    // when `who` is NULL) and returns TLV_RC_ERROR.
    int32_t refuse(const char *who) const;
    // Prints "<who>: entry[i] type[t]: element k has elements of its own
    // and is not the last" and returns TLV_RC_ERROR: a structure that
    // cannot be laid out flat (see trailing_elements).  Counts as a
    // refusal already reported, like a level too deep.
    int32_t refuse_tree(const char *who, const tlvu_template_entry &e, int32_t index,
                        int32_t k) const;
    // Prints "<who>: entry[i] type[t]: count c outside 0 to K" and returns
    // TLV_RC_ERROR: a bounded array whose count word it cannot send.
    // Counts as a refusal already reported, like a level too deep.
    int32_t refuse_count(const char *who, const tlvu_template_entry &e, int32_t index,
                         const void *structure) const;
    // A level below has been refused (and reported).
    bool refused() const { return *refused_; }

private:
    Nesting(int32_t level, bool *refused) : level_(level), refused_(refused) {}
    int32_t level_;
    bool *refused_;
};

// ---- table operations ---------------------------------------------------------------

[[nodiscard]] int32_t tlvu_table_find_entry(const tlvu_template_table *table, uint16_t type,
                                            int32_t *index);
[[nodiscard]] int32_t tlvu_table_reset_cur_idx(tlvu_template_table *table);
int32_t tlvu_table_get_group_len(tlvu_template_table *table, int32_t index);

// A group head's length: the cached group_len, or the members' total,
// which is cached in the head only when `cache` is set (the classic calls;
// the re-entrant ones never write a table).  0 when `table` is NULL or the
// entry is not a group head.
int32_t group_length(const tlvu_template_table *table, int32_t index, bool cache);

// ---- size calculation ------------------------------------------------------------------

// Elements of a variable array that are nested structures: each lies right
// after the one before it, so only the last may have elements of its own.
inline bool trailing_elements(const tlvu_template_entry &e) {
    return tlv_entry_has_trailing_elements(&e) != 0;
}

// Whether a structure has elements of its own: a variable array with a
// count, directly or in a nested structure (not in an array's elements,
// which only a variable array of them could carry and is itself counted).
// An element of trailing elements that grows and is not the last is a
// tree, refused before it is sized or encoded: so neither the size
// calculation nor the encoder ever visits a structure more than once.
bool grows(const tlvu_template_table *table, void *structure, Nesting nesting);

// Exact (64-bit) sizes, -1 when an element address does not fit, the
// structure nests too deep or is a tree (then nesting.refused()); callers
// refuse what does not fit their 32 bits.
// `present` is false when the caller gave no structure (a NULL one): its
// strings then count their whole fields, since there is nothing to read.
// `who` names the operation in the message of a tree (NULL: the size
// calculation's own name).
int64_t tlvu_template_table_size(tlvu_template_table *table, void *structure, Nesting nesting,
                                 bool present = true, const char *who = nullptr);
int64_t tlvu_table_array_size(tlvu_template_table *table, void *structure, int32_t index,
                              Nesting nesting, bool present = true, const char *who = nullptr);

// The bytes a string field sends: up to its first NUL, at most elem_sz.
inline int64_t string_length(const tlvu_template_entry &e, const uint8_t *field) {
    return tlv_wire_string_length(field, e.elem_sz);
}

// The length of a plain field's or element's value.
inline int64_t plain_length(const tlvu_template_entry &e, const uint8_t *field, bool present) {
    return has(e, TLVU_EF_STRING) && present ? string_length(e, field) : e.elem_sz;
}

// ---- encoding ----------------------------------------------------------------------

[[nodiscard]] int32_t tlvu_template_table_convert_struct_to_tlv(void **buf, int32_t *buf_len,
                                                                tlvu_template_table *table,
                                                                void *structure, int32_t prefix_len,
                                                                int32_t *used_len,
                                                                uint32_t call_flags);

// ---- decode reports ------------------------------------------------------------------

// The path of a decode that reports its failure (the re-entrant forms),
// and the report of its first failure.  It lives in the exported call's
// frame and costs nothing while the decode succeeds: the level that finds
// a failure records its own step (steps are numbered by nesting level),
// and each level above, as the failure returns through it, adds the step
// of the element it descended into.  The levels above add no message.  A
// failure that a size pass finds but then ignores (a nested array its
// decode will report) is forgotten.
class Trail {
public:
    Trail(const void *top, tlvu_decode_report *report);
    Trail(const Trail &) = delete;
    Trail &operator=(const Trail &) = delete;

    // A failure of the element at `position` (entry, type) of the array at
    // nesting level `level`, whose header is at `header`.
    void fail(int32_t level, const Fault &fault, int32_t entry, int32_t type, int32_t position,
              const uint8_t *header);
    // A failure of the array at `level` as a whole.
    void fail_here(int32_t level, const Fault &fault);
    // An unmapped type skipped: reported when nothing fails.
    void skipped(int32_t level, int32_t type, int32_t position, const uint8_t *header);
    // The step of level `level` (array `array`), whose element at `header`
    // (entry, type) returned a failure or unmapped types from below.
    void wrap(int32_t level, const void *array, bool net, int32_t entry, int32_t type,
              const uint8_t *header);
    void wrap_unknown(int32_t level, const void *array, bool net, int32_t entry, int32_t type,
                      const uint8_t *header);
    void forget() { failure_.top = -1; }
    bool failed() const { return failure_.top >= 0; }
    // The report with the call's status; prints its one line under `who`
    // for a failure that was recorded.
    [[nodiscard]] int32_t finish(int32_t status, const char *who);

private:
    struct Step {
        int32_t entry, type, element, offset;
    };
    // A path is complete once its top is 0; steps[top..depth) are known.
    struct Path {
        Step steps[TLVU_MAX_NESTING + 1];
        int32_t top;
        int32_t depth;
        int32_t offset;  // -1 until known
        Fault fault;
    };
    int32_t offset_of(const uint8_t *header) const {
        return static_cast<int32_t>(header - top_);
    }
    void set(Path &path, int32_t level, const Fault &fault, int32_t depth, int32_t offset);
    void add_step(Path &path, int32_t level, const void *array, bool net, int32_t entry,
                  int32_t type, const uint8_t *header);
    void fill(tlvu_decode_report *report, const Path &path, int32_t status) const;

    const uint8_t *top_;
    tlvu_decode_report *out_;
    Path failure_;
    Path unknown_;  // the first unmapped type skipped
};

// ---- decoding ----------------------------------------------------------------------

class Prepared;

// What one exported decode, field access or iterator step carries down its
// nesting levels: the mode, and the stack space of its type indexes and
// element counters (declared in type_index.hpp and counters.hpp).
struct DecodeCall {
    bool strict;       // TLVU_CF_STRICT
    bool writes_table; // the classic calls: cur_idx and group_len are written
    IndexSpace &index;
    CounterSpace *counters;     // NULL for the size pass alone
    bool tree_refused = false;  // a level refused a tree (and reported it)
    // The bytes the outermost structure may take (-1: any), checked by the
    // outermost level once the size pass knows its size, before anything
    // is allocated or stored; a larger size is refused with
    // `over_size_status` and one message.
    int64_t max_size = -1;
    int32_t over_size_status = TLV_RC_ERROR;
    // The counter words (LevelCounters::words_for) of the levels nested in
    // the one whose size pass runs: those on the current path of nested
    // values, and the most that any path has needed.
    size_t path_words = 0;
    size_t most_words = 0;
    // The re-entrant forms: the path and report of a failure, which then
    // prints one line only (NULL: the classic calls' messages).
    Trail *trail = nullptr;
    // The fault a refusal of the current element found, for the trail.
    Fault fault{};
    // A nested decode skipped unmapped types (the re-entrant forms go on).
    bool nested_unknown = false;
    // The bytes a level's size pass walked (see the size pass), and the
    // bytes after the elements of each level's array (strict).
    uint64_t walked = 0;
    struct PerLevel {
        PerLevel() {}  // each level writes its word before it reads it: not cleared
        uint32_t bytes[TLVU_MAX_NESTING + 1];
    } extra{};
    // The name a message prints: NULL when the call reports its failure
    // in one line of its own.
    const char *says(const char *who) const { return trail != nullptr ? nullptr : who; }
    // A prepared table (prepared.hpp) whose lasting indexes the levels use
    // instead of building their own; NULL for the calls on a bare table.
    const Prepared *prepared = nullptr;
};

// The size pass; a tree (see decode.cpp) is refused with TLV_RC_ERROR.
[[nodiscard]] int32_t tlvu_template_table_get_struct_size_from_tlv(
    int32_t *size, const void *tlv_array, Limit limit, const tlvu_template_table *table,
    Nesting nesting, DecodeCall &call);
// The decoder.  `zero_fill`: a caller's structure is zero-filled before
// init_fn (a strict call's own memory).  `counts`: the caller's counters,
// one per entry, or NULL.
[[nodiscard]] int32_t tlvu_template_table_convert_tlv_to_struct(
    void **p_struct, const void *tlv_array, Limit limit, const tlvu_template_table *table,
    uint32_t call_flags, Nesting nesting, DecodeCall &call, bool zero_fill, int32_t *counts);

// ---- storing one value ---------------------------------------------------------------

// The single-field copy and the group unpacking, as decoding, single-field
// access and the iterator store a value.  `cache`: a group's length may be
// cached in the table.
[[nodiscard]] int32_t tlvu_table_convert_tlv_to_indv_field(const uint8_t *value, uint8_t *target,
                                                           const tlvu_template_table *table,
                                                           int32_t index, int32_t length);
[[nodiscard]] int32_t tlvu_table_convert_tlv_to_group(const uint8_t *value, uint8_t *target,
                                                      const tlvu_template_table *table,
                                                      int32_t index, int32_t length, bool cache);

// How a received value is stored, by its entry, in this order of
// precedence: a plain value (the common case, one test), a user-defined
// one (its from_tlv_fn), a nested structure, a group, a string.
enum class StoreKind { plain, userdef, nested, group, string };

inline StoreKind store_kind_of(const tlvu_template_entry &e) {
    if ((e.flags & (TLVU_EF_USERDEF | TLVU_EF_GROUP | TLVU_EF_STRING)) == 0 &&
        e.sub_table == nullptr)
        return StoreKind::plain;
    if (has(e, TLVU_EF_USERDEF)) return StoreKind::userdef;
    if (e.sub_table != nullptr) return StoreKind::nested;
    if (has(e, TLVU_EF_GROUP)) return StoreKind::group;
    return StoreKind::string;
}

// Stores one received value of entry `index` into `target` by its kind:
// the one dispatch of decoding, single-field access and the iterator.  What
// differs between them is the caller's `site`:
//   plain(e, index, el, target), string(e, index, el, target)
//   callback(e, index, el, status): the status a from_tlv_fn's status makes
//   nested(e, index, el, target): decodes a nested structure
//   caches(): whether a group's length may be cached in the table
//
// Below: the kinds other than a plain value, kept out of the caller's loop
// (a plain value is the common case and stays inline).
template <class Site>
[[nodiscard]] [[gnu::noinline]] int32_t store_other_kind(Site &site,
                                                         const tlvu_template_table *table,
                                                         int32_t index, const Element &el,
                                                         uint8_t *target) {
    const tlvu_template_entry &e = entries(table)[index];
    switch (store_kind_of(e)) {
    case StoreKind::plain:
        return site.plain(e, index, el, target);
    case StoreKind::userdef:
        if (e.from_tlv_fn == nullptr) return TLV_RC_OK;
        return site.callback(e, index, el,
                             e.from_tlv_fn(target, el.value, el.length, endian_of(e)));
    case StoreKind::nested:
        return site.nested(e, index, el, target);
    case StoreKind::group:
        return tlvu_table_convert_tlv_to_group(el.value, target, table, index, el.length,
                                               site.caches());
    case StoreKind::string:
        return site.string(e, index, el, target);
    }
    return TLV_RC_OK;
}

template <class Site>
[[nodiscard]] [[gnu::always_inline]] inline int32_t store_by_kind(Site &site,
                                                                  const tlvu_template_table *table,
                                                                  int32_t index, const Element &el,
                                                                  uint8_t *target) {
    const tlvu_template_entry &e = entries(table)[index];
    if (store_kind_of(e) == StoreKind::plain) return site.plain(e, index, el, target);
    return store_other_kind(site, table, index, el, target);
}

// A string (TLVU_EF_STRING) into its char[elem_sz] field: the bytes and a
// NUL, the rest of the field zero-filled; a value too long keeps its first
// elem_sz - 1 bytes, with a message under `who`.
void store_string(const tlvu_template_entry &e, int32_t index, uint8_t *target,
                  const Element &el, const char *who);

// The strict decode's refusals of one TLV for entry `index`, each after its
// message (none when `who` is NULL) and with its fault in *fault:
// TLV_RC_OK when the TLV may be stored.  `received`: TLVs already stored
// into the entry at this level.
[[nodiscard]] int32_t strict_check(const tlvu_template_table *table, int32_t index,
                                   const Element &el, int32_t received, bool cache, const char *who,
                                   Fault *fault);
// A from_tlv_fn's nonzero status under strict decoding, with its message
// and fault.
[[nodiscard]] int32_t refuse_callback(const tlvu_template_entry &e, int32_t index, int32_t status,
                                      const char *who, Fault *fault);

// ---- single-field access ---------------------------------------------------------------

[[nodiscard]] int32_t tlvu_template_get_field(void *target, const void *tlv_array, int32_t alloc,
                                              uint32_t tlv_type, uint32_t call_flags,
                                              const tlvu_template_table *table, bool writes_table,
                                              Trail *trail = nullptr,
                                              const Prepared *prepared = nullptr);
// `prepared`: NULL for the classic iterator (which may cache group lengths
// in the table), else the prepared table the record was started under
// (which writes nothing into the tables).
[[nodiscard]] int32_t tlvu_template_field_itr_get_next(void *target, tlvu_field_itr *itr,
                                                       const Prepared *prepared);

}  // namespace tlv::engine
