// SPDX-License-Identifier: MIT
// TLV-to-structure decoding: a size pass over the whole array first (so the
// structure is allocated once, at its final size, and the limit is checked
// before anything is written), then one pass that stores every TLV into the
// field of the entry that maps its type.
//
// Every level counts the elements it places in counters of its own
// (counters.hpp), never in the table, so calls on many threads may share a
// table and a table reached again below itself places its own elements.
// The classic calls then publish each level's counts in the table's
// cur_idx words when the level ends, as a single-threaded caller has always
// read them.
#include "counters.hpp"
#include "engine.hpp"
#include "prepared.hpp"
#include "type_index.hpp"

namespace tlv::engine {

namespace {

constexpr const char *kSizePassName = "tlvu_template_table_get_struct_size_from_tlv";
constexpr const char *kDecodeName = "tlvu_template_table_convert_tlv_to_struct";

bool fits_int32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

[[nodiscard]] inline int32_t size_pass_at(int32_t *size, const void *tlv_array, Limit limit,
                                          const tlvu_template_table *table, Nesting nesting,
                                          DecodeCall &call);

// A tree: an element that grew, of entry `index`, followed by another
// element of the same entry.  Its growth would lie where that sibling is.
[[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t refuse_tree(const tlvu_template_entry &e,
                                                               int32_t index, int32_t grown_at,
                                                               const uint8_t *grown_header,
                                                               Nesting nesting, DecodeCall &call) {
    if (call.trail == nullptr)
        tlvu_error_print("%s: entry[%d] type[%u]: element at TLV %d has elements of its own and "
                         "is not the last\n",
                         kSizePassName, static_cast<int>(index), static_cast<unsigned>(e.type),
                         static_cast<int>(grown_at));
    else
        call.trail->fail(nesting.level(), Fault{TLVU_DR_TREE, 0, 0}, index,
                         static_cast<int32_t>(e.type), grown_at, grown_header);
    call.tree_refused = true;
    return TLV_RC_ERROR;
}

// A failure of the array at this level as a whole, for the trail.
[[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t fail_here(DecodeCall &call, Nesting nesting,
                                                             int32_t rc, const Fault &fault) {
    if (call.trail != nullptr) call.trail->fail_here(nesting.level(), fault);
    return rc;
}

// A failed step of a walk, for the trail: the element it could not read.
[[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t fail_walk(DecodeCall &call, Nesting nesting,
                                                             int32_t rc, const BoundedWalk &walk,
                                                             int32_t position) {
    if (call.trail != nullptr)
        call.trail->fail(nesting.level(), walk.fault(rc), -1, walk.next_type(), position,
                         walk.next_header());
    return rc;
}

// An array nested too deep, refused once.
[[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t refuse_depth(DecodeCall &call, Nesting nesting,
                                                                const char *who) {
    return fail_here(call, nesting, nesting.refuse(call.says(who)), Fault{TLVU_DR_NESTING, 0, 0});
}

// The growth that one TLV of a mapped type adds to the structure: an
// element of a variable array, and the growth of a nested structure (of
// which *nested_growth keeps the part below the element).  A nested element
// of a variable array counts both: its own variable parts are stored after
// it, beyond the element (a recursive structure), so the decoder needs room
// for them too.  A nested array that fails here adds nothing (its decode
// reports it), unless it nests too deep or holds a tree: that fails the pass.
[[nodiscard]] int32_t growth_of(const tlvu_template_entry &e, int32_t index, const void *tlv_array,
                                bool net, const Element &el, Nesting nesting, int64_t *growth,
                                int64_t *nested_growth, DecodeCall &call) {
    const bool var = has(e, TLVU_EF_VAR_ARRAY);
    *growth = var ? e.elem_sz : 0;
    *nested_growth = 0;
    if (e.sub_table == nullptr || (var && has(e, TLVU_EF_USERDEF))) return TLV_RC_OK;
    int32_t nested = 0;
    const int32_t rc = size_pass_at(&nested, el.value, Limit::of(el.length), e.sub_table,
                                    nesting.below(), call);
    if (rc != TLV_RC_OK) {
        if (call.trail == nullptr) return nesting.refused() || call.tree_refused ? rc : TLV_RC_OK;
        if (nesting.refused() || call.tree_refused) {
            call.trail->wrap(nesting.level(), tlv_array, net, index, el.type, el.value - 4);
            return rc;
        }
        call.trail->forget();  // its decode reports it
        return TLV_RC_OK;
    }
    *nested_growth = int64_t{nested} - e.sub_table->struct_size;
    *growth += *nested_growth;
    return TLV_RC_OK;
}

// The size pass, with the lookup of the decode it serves.  The levels
// nested in it add up their counter words in `call` (see DecodeCall).
// `walked` (may be NULL): the bytes of the elements the array counts, its
// count word included, once the pass has walked them all (a bounded
// array's always are; 0 otherwise).
[[nodiscard]] int32_t size_pass(int32_t *size, const void *tlv_array, Limit limit,
                                const tlvu_template_table *table, const EntryIndex &lookup,
                                Nesting nesting, DecodeCall &call, uint64_t *walked = nullptr) {
    if (size == nullptr || tlv_array == nullptr || table == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    *size = table->struct_size;
    if (walked != nullptr) *walked = 0;
    BoundedWalk walk(tlv_array, table_net_order(table), limit, call.says(kSizePassName));
    int32_t rc = walk.check_count_word();
    if (rc != TLV_RC_OK)
        return fail_here(call, nesting, rc, Fault{TLVU_DR_TRUNCATED, 4, limit.bytes});

    int64_t total = table->struct_size;
    const int32_t n = walk.count();
    // Without a variable part only the limit is checked, and an array with
    // no limit passes as it stands (a step cannot fail on a positive count).
    const bool variable = lookup.any_special();
    if (!variable && !limit.bounded) return TLV_RC_OK;
    // Only a table with nested elements of a variable array can hold a tree.
    const bool trees = lookup.any_trailing();
    int32_t grown_index = -1, grown_at = -1;  // the last element that grew
    const uint8_t *grown_header = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        Element el{};
        if ((rc = walk.next(&el)) != TLV_RC_OK) return fail_walk(call, nesting, rc, walk, i);
        if (!variable || !lookup.maybe_special(el.type)) continue;
        int32_t index;
        if (lookup.find(el.type, &index) != TLV_RC_OK) continue;
        const tlvu_template_entry &e = entries(table)[index];
        if (!has(e, TLVU_EF_VAR_ARRAY) && e.sub_table == nullptr) continue;
        if (trees && index == grown_index)
            return refuse_tree(e, index, grown_at, grown_header, nesting, call);
        int64_t growth = 0, nested_growth = 0;
        if ((rc = growth_of(e, index, tlv_array, table_net_order(table), el, nesting, &growth,
                            &nested_growth, call)) != TLV_RC_OK)
            return rc;
        if (trees && nested_growth > 0 && trailing_elements(e)) {
            grown_index = index;
            grown_at = i;
            grown_header = el.value - 4;
        }
        total += growth;
        if (!fits_int32(total))
            return fail_here(call, nesting, TLV_RC_BAD_PARAM, Fault{TLVU_DR_BAD_ARRAY, 0, 0});
        *size = static_cast<int32_t>(total);
    }
    if (walked != nullptr) *walked = walk.total();
    return TLV_RC_OK;
}

// The size pass of a nested level, its index in the space of the outermost
// call.  Its counter words count on the path of nested values from the
// level that runs the pass, also when the pass fails.
[[gnu::always_inline]] inline int32_t size_pass_at(int32_t *size, const void *tlv_array,
                                                   Limit limit,
                                                   const tlvu_template_table *table,
                                                   Nesting nesting, DecodeCall &call) {
    if (nesting.too_deep()) return refuse_depth(call, nesting, kSizePassName);
    const LevelIndex level_index(table, call);
    const EntryIndex &lookup = level_index.get();
    call.path_words += LevelCounters::words_for(lookup, call.strict, false);
    if (call.path_words > call.most_words) call.most_words = call.path_words;
    const int32_t rc = size_pass(size, tlv_array, limit, table, lookup, nesting, call);
    call.path_words -= LevelCounters::words_for(lookup, call.strict, false);
    return rc;
}

// A structure larger than the caller lets the decode make.
[[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t refuse_size(int32_t size, Nesting nesting,
                                                               DecodeCall &call) {
    if (call.trail == nullptr)
        tlvu_error_print("%s: the structure needs %d bytes, more than the %lld it may take\n",
                         kDecodeName, static_cast<int>(size),
                         static_cast<long long>(call.max_size));
    return fail_here(call, nesting, call.over_size_status,
                     Fault{TLVU_DR_CAPACITY, size, call.max_size});
}

// A decode whose counters do not fit the space of the outermost call.
[[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t refuse_counters(size_t need, size_t left,
                                                                   Nesting nesting,
                                                                   DecodeCall &call) {
    if (call.trail == nullptr)
        tlvu_error_print("%s: the element counters of this array and the arrays nested in it "
                         "need %u words, more than the %u left\n",
                         kDecodeName, static_cast<unsigned>(need), static_cast<unsigned>(left));
    return fail_here(call, nesting, TLV_RC_ERROR, Fault{TLVU_DR_BAD_ARRAY, 0, 0});
}

// A nested value whose bytes are not exactly its elements (strict).
[[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t refuse_extra_bytes(uint32_t extra, Limit limit,
                                                                      Nesting nesting,
                                                                      DecodeCall &call) {
    if (call.trail == nullptr)
        tlvu_error_print("%s: %u bytes after the elements of a nested array\n", kDecodeName,
                         static_cast<unsigned>(extra));
    return fail_here(call, nesting, TLV_RC_ERROR,
                     Fault{TLVU_DR_EXTRA_BYTES, extra, int64_t{limit.bytes} - extra});
}

[[nodiscard]] int32_t decode_level(void **p_struct, const void *tlv_array, Limit limit,
                                   const tlvu_template_table *table, uint32_t call_flags,
                                   Nesting nesting, DecodeCall &call, bool zero_fill,
                                   int32_t *counts);

// One level of a decode: its table, structure, array and counters.
class Level {
public:
    Level(const tlvu_template_table *table, const EntryIndex &lookup, uint8_t *structure,
          const void *tlv_array, Limit limit, uint32_t call_flags, Nesting nesting,
          DecodeCall &call, LevelCounters &counters)
        : table_(table),
          lookup_(lookup),
          structure_(structure),
          tlv_array_(tlv_array),
          limit_(limit),
          call_flags_(call_flags),
          nesting_(nesting),
          call_(call),
          counters_(counters),
          careful_(call.strict || counters.marks()) {}

    // Stores the n elements of the array; TLV_RC_UNKNOWN_TYPE at the end
    // when unmapped types were skipped under TLVU_CF_REPORT_UNKNOWN.
    [[nodiscard]] int32_t run(int32_t n);

    // The classic calls' cur_idx words, from this level's counts.
    void publish() const;
    // The count word of every bounded array: the elements placed in it.
    void store_counts() const;

    // What a level adds to the dispatch of store_by_kind.
    [[nodiscard]] int32_t plain(const tlvu_template_entry &e, int32_t index, const Element &el,
                                uint8_t *target);
    [[nodiscard]] int32_t string(const tlvu_template_entry &e, int32_t index, const Element &el,
                                 uint8_t *target);
    [[nodiscard]] int32_t callback(const tlvu_template_entry &e, int32_t index, const Element &,
                                   int32_t status) {
        return call_.strict && status != TLV_RC_OK ? refuse_user(e, index, status) : TLV_RC_OK;
    }
    [[nodiscard]] int32_t nested(const tlvu_template_entry &e, int32_t index, const Element &el,
                                 uint8_t *target);
    bool caches() const { return call_.writes_table; }

private:
    [[nodiscard]] int32_t element(int32_t index, const Element &el);
    [[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t refuse_user(const tlvu_template_entry &e,
                                                                   int32_t index, int32_t status);
    [[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t nested_failure(int32_t rc, int32_t index,
                                                                      const Element &el);
    [[nodiscard]] [[gnu::noinline, gnu::cold]] int32_t fail_element(int32_t rc, int32_t index,
                                                                    const Element &el,
                                                                    int32_t position);
    [[nodiscard]] [[gnu::noinline]] int32_t careful_element(const tlvu_template_entry &e,
                                                            int32_t index, const Element &el);
    [[nodiscard]] int32_t target_of(const tlvu_template_entry &e, int32_t index, uint8_t **target);
    // The TLVs stored into entry `index` so far (for an entry outside an
    // array without a word of its own: 1 once one has been, under strict
    // decoding).
    int32_t counted(int32_t index) const;

    const tlvu_template_table *table_;
    const EntryIndex &lookup_;
    uint8_t *structure_;
    const void *tlv_array_;
    Limit limit_;
    uint32_t call_flags_;
    Nesting nesting_;
    DecodeCall &call_;
    LevelCounters &counters_;
    // Every stored TLV needs bookkeeping beyond an array's word: strict
    // decoding or the caller's counts.
    bool careful_;
};

int32_t Level::counted(int32_t index) const {
    if (kind_of(entries(table_)[index]) == Kind::array)
        return static_cast<int32_t>(*counters_.array_word(index));
    if (const uint32_t *word = counters_.other_word(index)) return static_cast<int32_t>(*word);
    return counters_.has_bit(index) && counters_.bit(index) ? 1 : 0;
}

// Every array entry's count, and 0 in any other entry whose word is not 0
// (the type index noted whether there is one), stored only where the word
// differs.
void Level::publish() const {
    tlvu_template_entry *e = const_cast<tlvu_template_entry *>(entries(table_));
    const int32_t first = lookup_.first_counted(), last = lookup_.last_counted();
    for (int32_t i = first; i >= 0 && i <= last; ++i) {
        if (kind_of(e[i]) != Kind::array) continue;
        const int32_t count = counted(i);
        if (load_word(e[i].cur_idx) != count) store_word(e[i].cur_idx, count);
    }
    if (!lookup_.any_stray()) return;
    for (int32_t i = 0; i < lookup_.size(); ++i)
        if (kind_of(e[i]) != Kind::array && load_word(e[i].cur_idx) != 0)
            store_word(e[i].cur_idx, 0);
}

void Level::store_counts() const {
    const tlvu_template_entry *e = entries(table_);
    const int32_t first = lookup_.first_counted(), last = lookup_.last_counted();
    for (int32_t i = first; i >= 0 && i <= last; ++i)
        if (is_counted(e[i])) write_count(e[i], structure_, counted(i));
}

// Where the value of a TLV for entry `e` goes: for an array entry the slot
// its next element takes, which it then holds.
int32_t Level::target_of(const tlvu_template_entry &e, int32_t index, uint8_t **target) {
    const Kind kind = kind_of(e);
    if (kind == Kind::array) {
        uint32_t *word = counters_.array_word(index);
        const int32_t taken = static_cast<int32_t>(*word);
        // Full when one more element would end past array_size: the same
        // test as taken >= array_size / elem_sz, without a division.
        if (has(e, TLVU_EF_ARRAY) && e.elem_sz > 0 &&
            (int64_t{taken} + 1) * e.elem_sz > e.array_size) {
            tlvu_assert(0);
            call_.fault = Fault{TLVU_DR_ARRAY_FULL, int64_t{taken} + 1, fixed_capacity(e)};
            return TLV_RC_ARRAY_FULL;
        }
        const Address slot = field_address(structure_, e.offset, taken, e.elem_sz);
        if (!slot.ok) return TLV_RC_BAD_PARAM;
        *target = slot.at;
        ++*word;
        return TLV_RC_OK;
    }
    if (kind == Kind::userdef) {
        *target = structure_;
        return TLV_RC_OK;
    }
    const Address field = field_address(structure_, e.offset);
    if (!field.ok) return TLV_RC_BAD_PARAM;
    *target = field.at;
    return TLV_RC_OK;
}

// Stores one TLV into the structure by its entry's kind.
int32_t Level::element(int32_t index, const Element &el) {
    const tlvu_template_entry &e = entries(table_)[index];
    tlvu_debug_print("%s: entry[%d] data_sz[%d] flags[%x] p_struct[%p]\n", kDecodeName,
                     static_cast<int>(index), static_cast<int>(el.length),
                     static_cast<unsigned>(e.flags), static_cast<void *>(structure_));
    if (careful_) return careful_element(e, index, el);
    uint8_t *target;
    const int32_t rc = target_of(e, index, &target);
    return rc != TLV_RC_OK ? rc : store_by_kind(*this, table_, index, el, target);
}

// The same with the bookkeeping of strict decoding or the caller's counts.
int32_t Level::careful_element(const tlvu_template_entry &e, int32_t index, const Element &el) {
    int32_t rc;
    if (call_.strict &&
        (rc = strict_check(table_, index, el, counted(index), call_.writes_table,
                           call_.says(kDecodeName), &call_.fault)) != TLV_RC_OK)
        return rc;
    // From the target on the TLV counts as stored, whatever the store's
    // outcome: an array's word is raised there, the rest here.
    uint8_t *target;
    if ((rc = target_of(e, index, &target)) != TLV_RC_OK) return rc;
    if (kind_of(e) != Kind::array) {
        if (uint32_t *word = counters_.other_word(index)) ++*word;
    }
    counters_.mark(index);
    return store_by_kind(*this, table_, index, el, target);
}

// A plain value of the field's own size, the common case, is stored here;
// any other plain value goes through the single-field copy, which reports
// the sizes.
inline int32_t Level::plain(const tlvu_template_entry &e, int32_t index, const Element &el,
                            uint8_t *target) {
    if (el.length != e.elem_sz)
        return tlvu_table_convert_tlv_to_indv_field(el.value, target, table_, index, el.length);
    if (has(e, TLVU_EF_ENDIAN) && is_scalar_size(el.length))
        copy_swapped(target, el.value, el.length);
    else if (el.length > 0)
        copy_value(target, el.value, el.length);
    return TLV_RC_OK;
}

int32_t Level::string(const tlvu_template_entry &e, int32_t index, const Element &el,
                      uint8_t *target) {
    if (e.elem_sz > 0) store_string(e, index, target, el, kDecodeName);
    return TLV_RC_OK;
}

// A nested structure: the level below, decoded in place.
int32_t Level::nested(const tlvu_template_entry &e, int32_t index, const Element &el,
                      uint8_t *target) {
    tlvu_debug_print("%s: sub_table for entry[%d] tlv_dlen[%d]\n", kDecodeName,
                     static_cast<int>(index), static_cast<int>(el.length));
    void *inner = target;
    const int32_t rc = decode_level(&inner, el.value, Limit::of(el.length), e.sub_table,
                                    call_flags_ | TLVU_CF_CALLER_MEM, nesting_.below(),
                                    call_, false, nullptr);
    if (rc == TLV_RC_OK) return rc;
    if (call_.trail == nullptr) {
        if (!nesting_.refused() && !call_.tree_refused)
            tlvu_error_print("%s: bad subtable parse\n", kDecodeName);
        return rc;
    }
    return nested_failure(rc, index, el);
}

int32_t Level::run(int32_t n) {
    // The walk is this loop's own, so its state stays in registers.
    BoundedWalk walk(tlv_array_, table_net_order(table_), limit_, call_.says(kDecodeName));
    bool skipped = false;
    for (int32_t position = 0; position < n; ++position) {
        Element el{};
        int32_t rc = walk.next(&el);
        if (rc != TLV_RC_OK) return fail_walk(call_, nesting_, rc, walk, position);
        int32_t index;
        if (lookup_.find(el.type, &index) != TLV_RC_OK) {
            if ((call_flags_ & TLVU_CF_REPORT_UNKNOWN) != 0) {
                skipped = true;
                if (call_.trail != nullptr)
                    call_.trail->skipped(nesting_.level(), el.type, position, el.value - 4);
            }
            continue;
        }
        if ((rc = element(index, el)) != TLV_RC_OK) return fail_element(rc, index, el, position);
        if (call_.nested_unknown) {
            call_.nested_unknown = false;
            skipped = true;
        }
    }
    return skipped ? TLV_RC_UNKNOWN_TYPE : TLV_RC_OK;
}

// A from_tlv_fn's failure under strict decoding.
int32_t Level::refuse_user(const tlvu_template_entry &e, int32_t index, int32_t status) {
    return refuse_callback(e, index, status, call_.says(kDecodeName), &call_.fault);
}

// A nested value that failed or skipped unmapped types, under a trail: the
// re-entrant forms decode the rest of the array after unmapped types, and
// report them at the end.
int32_t Level::nested_failure(int32_t rc, int32_t index, const Element &el) {
    const bool net = table_net_order(table_);
    if (rc == TLV_RC_UNKNOWN_TYPE) {
        call_.trail->wrap_unknown(nesting_.level(), tlv_array_, net, index, el.type, el.value - 4);
        call_.nested_unknown = true;
        return TLV_RC_OK;
    }
    call_.trail->wrap(nesting_.level(), tlv_array_, net, index, el.type, el.value - 4);
    return rc;
}

// A refusal of element `position` (entry `index`), for the trail, unless a
// level below has recorded its own.
int32_t Level::fail_element(int32_t rc, int32_t index, const Element &el, int32_t position) {
    Trail *trail = call_.trail;
    if (trail != nullptr && !trail->failed()) {
        const Fault fault =
            call_.fault.reason != TLVU_DR_NONE ? call_.fault : Fault{TLVU_DR_BAD_ARRAY, 0, 0};
        trail->fail(nesting_.level(), fault, index, el.type, position, el.value - 4);
    }
    call_.fault = Fault{};
    return rc;
}

[[nodiscard]] int32_t decode_level(void **p_struct, const void *tlv_array, Limit limit,
                                   const tlvu_template_table *table, uint32_t call_flags,
                                   Nesting nesting, DecodeCall &call, bool zero_fill,
                                   int32_t *counts) {
    if (p_struct == nullptr || tlv_array == nullptr || table == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    if (nesting.too_deep()) return refuse_depth(call, nesting, kDecodeName);
    int32_t rc = BoundedWalk::check_count_word(limit, call.says(kDecodeName));
    if (rc != TLV_RC_OK)
        return fail_here(call, nesting, rc, Fault{TLVU_DR_TRUNCATED, 4, limit.bytes});
    const int32_t n = BoundedWalk::count(tlv_array, table_net_order(table));
    if (n < 0) {
        tlvu_assert(0);
        return fail_here(call, nesting, TLV_RC_BAD_PARAM, Fault{TLVU_DR_BAD_ARRAY, n, 0});
    }
    tlvu_debug_print("%s: num_tlv[%d]\n", kDecodeName, static_cast<int>(n));
    tlvu_assert(((call_flags & TLVU_CF_CALLER_MEM) != 0) == (*p_struct != nullptr) ? 1 : 0);

    const LevelIndex level_index(table, call);
    const EntryIndex &lookup = level_index.get();
    int32_t size = 0;
    call.path_words = call.most_words = 0;
    rc = size_pass(&size, tlv_array, limit, table, lookup, nesting, call, &call.walked);
    if (rc != TLV_RC_OK) return rc;
    // Strictly, a nested value holds its elements and nothing more: the
    // bytes after them (counted before the levels below use call.walked).
    // (Kept per level in the call, not in this frame, while the levels
    // below run.)
    uint32_t &extra = call.extra.bytes[nesting.level()];
    extra = call.strict && nesting.nested() ? limit.bytes - static_cast<uint32_t>(call.walked) : 0;
    if (size == 0) return extra == 0 ? TLV_RC_OK : refuse_extra_bytes(extra, limit, nesting, call);
    if (size < 0)
        return fail_here(call, nesting, TLV_RC_BAD_PARAM, Fault{TLVU_DR_BAD_ARRAY, size, 0});
    if (call.max_size >= 0) {
        if (size > call.max_size) return refuse_size(size, nesting, call);
        call.max_size = -1;  // the levels below lie inside this structure
    }
    // The counters of this level and of every level below it, known before
    // anything is allocated or stored: the outermost level refuses what
    // does not fit, so no level below it runs out.
    const size_t need =
        LevelCounters::words_for(lookup, call.strict, counts != nullptr) + call.most_words;
    if (need > call.counters->left())
        return refuse_counters(need, call.counters->left(), nesting, call);

    if (*p_struct == nullptr) {
        void *block = tlvu_malloc(static_cast<uint32_t>(size));
        if (block == nullptr) return TLV_RC_NO_MEMORY;
        std::memset(block, 0, static_cast<size_t>(size));
        *p_struct = block;
    } else if (zero_fill) {
        std::memset(*p_struct, 0, static_cast<size_t>(size));
    }
    uint8_t *structure = static_cast<uint8_t *>(*p_struct);
    if (table->init_fn != nullptr) table->init_fn(structure, size);

    LevelCounters counters(counts, lookup, *call.counters, call.strict);
    Level level(table, lookup, structure, tlv_array, limit, call_flags, nesting, call, counters);
    rc = level.run(n);
    level.store_counts();
    if (call.writes_table) level.publish();
    if ((rc == TLV_RC_OK || rc == TLV_RC_UNKNOWN_TYPE) && call.extra.bytes[nesting.level()] != 0)
        return refuse_extra_bytes(call.extra.bytes[nesting.level()], limit, nesting, call);
    return rc;
}

}  // namespace

int32_t tlvu_template_table_get_struct_size_from_tlv(int32_t *size, const void *tlv_array,
                                                     Limit limit,
                                                     const tlvu_template_table *table,
                                                     Nesting nesting, DecodeCall &call) {
    return size_pass_at(size, tlv_array, limit, table, nesting, call);
}

int32_t tlvu_template_table_convert_tlv_to_struct(void **p_struct, const void *tlv_array,
                                                  Limit limit, const tlvu_template_table *table,
                                                  uint32_t call_flags, Nesting nesting,
                                                  DecodeCall &call, bool zero_fill,
                                                  int32_t *counts) {
    return decode_level(p_struct, tlv_array, limit, table, call_flags, nesting, call, zero_fill,
                        counts);
}

}  // namespace tlv::engine

namespace {

using namespace tlv::engine;

// The entries of a table before its terminator.
int32_t entries_before_end(const tlvu_template_table *table) {
    int32_t n = 0;
    while (!is_terminator(entries(table)[n])) ++n;
    return n;
}

// `max_size`: the largest structure the decode may make (-1: any);
// `trail`: the re-entrant forms' report (NULL: the classic call);
// `prepared`: the lasting indexes of `table` and the tables it reaches, or
// NULL.
[[nodiscard]] int32_t decode_call(void **p_struct, const void *tlv_array, int32_t alloc,
                                  const tlvu_template_table *table, uint32_t call_flags,
                                  int32_t *counts, bool writes_table, int64_t max_size,
                                  Trail *trail, const Prepared *prepared = nullptr) {
    if (counts != nullptr && table != nullptr) {
        const int32_t n = prepared != nullptr ? prepared->index_of(table)->size()
                                              : entries_before_end(table);
        std::memset(counts, 0, static_cast<size_t>(n) * sizeof *counts);
    }
    IndexSpace index;
    CounterSpace counters;
    DecodeCall call{(call_flags & TLVU_CF_STRICT) != 0, writes_table, index, &counters};
    call.prepared = prepared;
    call.max_size = max_size;
    call.over_size_status = TLV_RC_NO_MEMORY;
    call.trail = trail;
    bool refused;
    const bool zero_fill = call.strict && p_struct != nullptr && *p_struct != nullptr;
    return tlvu_template_table_convert_tlv_to_struct(p_struct, tlv_array, Limit::from_alloc(alloc),
                                                     table, call_flags, Nesting::top(&refused),
                                                     call, zero_fill, counts);
}

// The re-entrant forms: one line for a failure, and the report.
[[nodiscard]] [[gnu::noinline]] int32_t reported_call(void **p_struct, const void *tlv_array,
                                                      int32_t alloc,
                                                      const tlvu_template_table *table,
                                                      uint32_t call_flags, int32_t *counts,
                                                      int64_t max_size, tlvu_decode_report *report,
                                                      const Prepared *prepared = nullptr) {
    Trail trail(tlv_array, report);
    const int32_t rc = decode_call(p_struct, tlv_array, alloc, table, call_flags, counts, false,
                                   max_size, &trail, prepared);
    return trail.finish(rc, kDecodeName);
}

}  // namespace

extern "C" {

int32_t tlvu_table_convert_tlv_to_struct(void **p_struct, const void *tlv_array, int32_t alloc,
                                         tlvu_template_table *table, uint32_t call_flags) {
    return decode_call(p_struct, tlv_array, alloc, table, call_flags, nullptr, true, -1, nullptr);
}

int32_t tlvu_table_convert_tlv_to_struct_r(void **p_struct, const void *tlv_array,
                                           int32_t alloc, const tlvu_template_table *table,
                                           uint32_t call_flags, int32_t *counts) {
    return reported_call(p_struct, tlv_array, alloc, table, call_flags, counts, -1, nullptr);
}

int32_t tlvu_table_convert_tlv_to_struct_bounded(void **p_struct, const void *tlv_array,
                                                 int32_t alloc, const tlvu_template_table *table,
                                                 uint32_t call_flags, int32_t *counts,
                                                 int32_t max_size) {
    if (max_size < 0) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    return reported_call(p_struct, tlv_array, alloc, table, call_flags, counts, max_size, nullptr);
}

int32_t tlvu_table_convert_tlv_to_struct_report(void **p_struct, const void *tlv_array,
                                                int32_t alloc, const tlvu_template_table *table,
                                                uint32_t call_flags, int32_t *counts,
                                                int32_t max_size, tlvu_decode_report *report) {
    return reported_call(p_struct, tlv_array, alloc, table, call_flags, counts,
                         max_size < 0 ? -1 : max_size, report);
}

int32_t tlvu_prepared_convert_tlv_to_struct_r(void **p_struct, const void *tlv_array,
                                              int32_t alloc, const tlvu_prepared_table *prepared,
                                              uint32_t call_flags, int32_t *counts,
                                              int32_t max_size) {
    return tlvu_prepared_convert_tlv_to_struct_report(p_struct, tlv_array, alloc, prepared,
                                                      call_flags, counts, max_size, nullptr);
}

int32_t tlvu_prepared_convert_tlv_to_struct_report(void **p_struct, const void *tlv_array,
                                                   int32_t alloc,
                                                   const tlvu_prepared_table *prepared,
                                                   uint32_t call_flags, int32_t *counts,
                                                   int32_t max_size, tlvu_decode_report *report) {
    if (prepared == nullptr) {
        tlvu_assert(0);
        Trail trail(tlv_array, report);
        return trail.finish(TLV_RC_BAD_PARAM, nullptr);
    }
    return reported_call(p_struct, tlv_array, alloc, prepared->root(), call_flags, counts,
                         max_size < 0 ? -1 : max_size, report, prepared);
}

int32_t tlvu_prepared_get_struct_size_from_tlv(int32_t *size, const void *tlv_array,
                                               uint32_t alloc,
                                               const tlvu_prepared_table *prepared) {
    if (prepared == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    const Limit limit = alloc == 0 ? Limit::none() : Limit::of(alloc);
    IndexSpace index;
    DecodeCall call{false, false, index, nullptr};
    call.prepared = prepared;
    bool refused;
    return tlvu_template_table_get_struct_size_from_tlv(size, tlv_array, limit, prepared->root(),
                                                        Nesting::top(&refused), call);
}

int32_t tlvu_table_get_struct_size_from_tlv(int32_t *size, const void *tlv_array, uint32_t alloc,
                                            tlvu_template_table *table) {
    const Limit limit = alloc == 0 ? Limit::none() : Limit::of(alloc);
    IndexSpace index;
    DecodeCall call{false, true, index, nullptr};
    bool refused;
    return tlvu_template_table_get_struct_size_from_tlv(size, tlv_array, limit, table,
                                                        Nesting::top(&refused), call);
}

}  // extern "C"
