// SPDX-License-Identifier: MIT
// Single-field access and the field iterator: values read straight out of
// a TLV array into the caller's storage, by the decoder's own steps.
#include "counters.hpp"
#include "engine.hpp"
#include "prepared.hpp"
#include "type_index.hpp"

namespace tlv::engine {

namespace {

constexpr const char *kSearchName = "tlvu_get_tlv_ptr";
constexpr const char *kGetFieldName = "tlvu_template_get_field";
constexpr const char *kIteratorName = "tlvu_template_field_itr_get_next";

// Where the search stopped: the TLV found, the walk's position after it
// and the index of the TLV in the array.
struct Found {
    Element element;
    const void *next;
    uint64_t total;
    int32_t index;
    int32_t count;
};

// The first TLV of `type`, within the limit: the search behind single-field
// access and the iterator's first step (its messages name tlvu_get_tlv_ptr).
// With a trail (the re-entrant form) a failed walk is recorded there,
// without messages.
[[nodiscard]] int32_t search(const void *tlv_array, Limit limit, const tlvu_template_table *table,
                             uint16_t type, Found *found, Trail *trail) {
    BoundedWalk walk(tlv_array, table_net_order(table), limit,
                     trail != nullptr ? nullptr : kSearchName);
    int32_t rc = walk.check_count_word();
    if (rc != TLV_RC_OK) {
        if (trail != nullptr) trail->fail_here(0, Fault{TLVU_DR_TRUNCATED, 4, limit.bytes});
        return rc;
    }
    const int32_t n = walk.count();
    for (int32_t i = 0; i < n; ++i) {
        Element el{};
        if ((rc = walk.next(&el)) != TLV_RC_OK) {
            if (trail != nullptr)
                trail->fail(0, walk.fault(rc), -1, walk.next_type(), i, walk.next_header());
            return rc;
        }
        if (el.type == type) {
            *found = Found{el, walk.cursor(), walk.total(), i, n};
            return TLV_RC_OK;
        }
    }
    return TLV_RC_NOT_FOUND;
}

void report_search_failure(const char *who, int32_t rc, uint32_t tlv_type) {
    tlvu_error_print("%s: rcode[0x%x] tlv_type[0x%x]\n", who, static_cast<unsigned>(rc),
                     static_cast<unsigned>(tlv_type));
}

// What single-field access and the iterator add to the dispatch of
// store_by_kind.  `who` names the caller in the messages; a user-defined
// value's status counts only when `userdef_status` is set, or under strict
// decoding.  A nested value is the first level below the caller's array,
// decoded into the caller's memory (zero-filled first when strict), which
// holds the entry's own size: the larger of its elem_sz and its sub-table's
// struct_size.  A value whose variable parts need more is refused before
// anything is written.  `position`: the element's position in its array.
// With a trail (the re-entrant form) a refusal is recorded there instead of
// printed.
struct FieldSite {
    const tlvu_template_table *table;
    uint32_t call_flags;
    const char *who;
    bool userdef_status;
    bool writes_table;
    const Prepared *prepared;
    Trail *trail;
    int32_t position;
    const void *array;
    Fault fault{};

    bool strict() const { return (call_flags & TLVU_CF_STRICT) != 0; }
    const char *says() const { return trail != nullptr ? nullptr : who; }
    [[nodiscard]] int32_t refused_with(int32_t rc, int32_t index, const Element &el) {
        if (trail != nullptr) trail->fail(0, fault, index, el.type, position, el.value - 4);
        return rc;
    }

    [[nodiscard]] int32_t plain(const tlvu_template_entry &, int32_t index, const Element &el,
                                uint8_t *target) {
        return tlvu_table_convert_tlv_to_indv_field(el.value, target, table, index, el.length);
    }
    [[nodiscard]] int32_t string(const tlvu_template_entry &e, int32_t index, const Element &el,
                                 uint8_t *target) {
        return plain(e, index, el, target);
    }
    bool caches() const { return writes_table; }
    [[nodiscard]] int32_t callback(const tlvu_template_entry &e, int32_t index, const Element &el,
                                   int32_t rc);
    [[nodiscard]] int32_t nested(const tlvu_template_entry &e, int32_t index, const Element &el,
                                 uint8_t *target);
};

int32_t FieldSite::callback(const tlvu_template_entry &e, int32_t index, const Element &el,
                            int32_t rc) {
    if (strict() && rc != TLV_RC_OK)
        return refused_with(refuse_callback(e, index, rc, says(), &fault), index, el);
    if (!userdef_status || rc == TLV_RC_OK) return TLV_RC_OK;
    fault = Fault{TLVU_DR_CALLBACK, 0, 0};
    return refused_with(rc, index, el);
}

int32_t FieldSite::nested(const tlvu_template_entry &e, int32_t index, const Element &el,
                          uint8_t *target) {
    void *inner = target;
    bool refused;
    const Nesting top = Nesting::top(&refused);
    IndexSpace index_space;
    CounterSpace counters;
    DecodeCall call{strict(), writes_table, index_space, &counters};
    call.prepared = prepared;
    call.max_size = e.elem_sz > e.sub_table->struct_size ? e.elem_sz : e.sub_table->struct_size;
    call.trail = trail;
    const int32_t rc = tlvu_template_table_convert_tlv_to_struct(
        &inner, el.value, Limit::of(el.length), e.sub_table, call_flags | TLVU_CF_CALLER_MEM,
        top.below(), call, strict(), nullptr);
    if (trail != nullptr) {
        if (rc == TLV_RC_UNKNOWN_TYPE)
            trail->wrap_unknown(0, array, table_net_order(table), index, el.type, el.value - 4);
        else if (rc != TLV_RC_OK)
            trail->wrap(0, array, table_net_order(table), index, el.type, el.value - 4);
    } else if (rc != TLV_RC_OK && !top.refused() && !call.tree_refused) {
        tlvu_error_print("%s: bad subtable parse\n", who);
    }
    return rc;
}

// Stores one TLV's value into `target` by its entry's kind, after the
// strict checks.
[[nodiscard]] int32_t store_value(void *target, const tlvu_template_table *table, int32_t index,
                                  const Element &el, uint32_t call_flags, const char *who,
                                  bool userdef_status, bool writes_table, const Prepared *prepared,
                                  Trail *trail = nullptr, int32_t position = 0,
                                  const void *array = nullptr) {
    FieldSite site{table, call_flags, who, userdef_status, writes_table, prepared,
                   trail, position, array};
    if (site.strict()) {
        const int32_t rc =
            strict_check(table, index, el, 0, writes_table, site.says(), &site.fault);
        if (rc != TLV_RC_OK) return site.refused_with(rc, index, el);
    }
    return store_by_kind(site, table, index, el, static_cast<uint8_t *>(target));
}
// Under strict decoding a field outside an array is refused when a second
// TLV of its type follows the first: the rest of the array is walked for
// one.  A walk that fails there is reported as a failed search.
[[nodiscard]] int32_t refuse_repeat(const void *tlv_array, Limit limit,
                                    const tlvu_template_table *table, int32_t index,
                                    const Found &found, uint32_t tlv_type, Trail *trail) {
    BoundedWalk walk(tlv_array, table_net_order(table), limit,
                     trail != nullptr ? nullptr : kSearchName);
    walk.resume(found.next, found.total);
    for (int32_t i = found.index + 1; i < found.count; ++i) {
        Element el{};
        const int32_t rc = walk.next(&el);
        if (rc != TLV_RC_OK) {
            if (trail != nullptr)
                trail->fail(0, walk.fault(rc), -1, walk.next_type(), i, walk.next_header());
            else
                report_search_failure(kGetFieldName, rc, tlv_type);
            return TLV_RC_NOT_FOUND;
        }
        if (el.type == found.element.type) {
            if (trail != nullptr)
                trail->fail(0, Fault{TLVU_DR_RECEIVED_TWICE, 0, 0}, index, el.type, i,
                            el.value - 4);
            else
                tlvu_error_print("%s: entry[%d] type[%u]: received more than once\n",
                                 kGetFieldName, static_cast<int>(index),
                                 static_cast<unsigned>(el.type));
            return TLV_RC_ERROR;
        }
    }
    return TLV_RC_OK;
}

}  // namespace

int32_t tlvu_template_get_field(void *target, const void *tlv_array, int32_t alloc,
                                uint32_t tlv_type, uint32_t call_flags,
                                const tlvu_template_table *table, bool writes_table,
                                Trail *trail, const Prepared *prepared) {
    if (target == nullptr || tlv_array == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    const uint16_t type = static_cast<uint16_t>(tlv_type);
    int32_t index;
    int32_t rc = prepared != nullptr ? prepared->index_of(table)->find(type, &index)
                                     : tlvu_table_find_entry(table, type, &index);
    if (rc != TLV_RC_OK) return rc;
    if (kind_of(entries(table)[index]) == Kind::array) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    Found found;
    const Limit limit = Limit::from_alloc(alloc);
    rc = search(tlv_array, limit, table, type, &found, trail);
    if (rc != TLV_RC_OK) {
        // A missing element keeps its line; a damaged walk is the trail's.
        if (trail == nullptr || rc == TLV_RC_NOT_FOUND)
            report_search_failure(kGetFieldName, rc, tlv_type);
        return TLV_RC_NOT_FOUND;
    }
    if ((call_flags & TLVU_CF_STRICT) != 0 &&
        (rc = refuse_repeat(tlv_array, limit, table, index, found, tlv_type, trail)) !=
            TLV_RC_OK)
        return rc;
    return store_value(target, table, index, found.element, call_flags, kGetFieldName, true,
                       writes_table, prepared, trail, found.index, tlv_array);
}

namespace {

// The byte offset at which the array ends, measured once by the first
// iterator step: the headers after the found TLV are walked quietly within
// the limit.  0 when the walk meets the limit first: the step that reaches
// that TLV then reports the truncation itself.
uint64_t measured_end(Limit limit, bool net, const Found &found) {
    const uint8_t *at = static_cast<const uint8_t *>(found.next);
    uint64_t total = found.total;
    for (int32_t i = found.index + 1; i < found.count; ++i) {
        Element el;
        if (tlv_wire_step(at, total, limit, net, &el, &total) != TLV_RC_OK) return 0;
        at += element_size(el.length);
    }
    return total;
}

[[nodiscard]] int32_t first_step(tlvu_field_itr *itr, Element *current) {
    Found found;
    const Limit limit = Limit::from_alloc(itr->alloc);
    const int32_t rc = search(itr->tlv_array, limit, itr->table, itr->tlv_type, &found, nullptr);
    if (rc != TLV_RC_OK) {
        report_search_failure(kIteratorName, rc, itr->tlv_type);
        return TLV_RC_NOT_FOUND;
    }
    const uint64_t end = measured_end(limit, table_net_order(itr->table), found);
    if (end > INT32_MAX || found.total > INT32_MAX) return TLV_RC_TRUNCATED;
    // A negative alloc records the array's end; the limit it replaces was
    // no smaller, so nothing else about the walk changes.
    if (end != 0) itr->alloc = -static_cast<int32_t>(end);
    itr->elem_num = 0;
    itr->consumed = static_cast<int32_t>(found.total);
    itr->cur_value = found.element.value;
    itr->cursor = found.next;
    itr->cur_len = found.element.length;
    *current = found.element;
    return TLV_RC_OK;
}

[[nodiscard]] int32_t later_step(tlvu_field_itr *itr, Element *current) {
    if (itr->alloc < 0 && itr->consumed >= -itr->alloc) return TLV_RC_NOT_FOUND;
    const Limit limit = Limit::from_alloc(itr->alloc);
    BoundedWalk walk(itr->tlv_array, table_net_order(itr->table), limit, kIteratorName);
    walk.resume(itr->cursor, static_cast<uint32_t>(itr->consumed));
    Element el{};
    const int32_t rc = walk.next(&el);
    if (rc != TLV_RC_OK) return rc;
    if (walk.total() > INT32_MAX) return TLV_RC_TRUNCATED;
    itr->consumed = static_cast<int32_t>(walk.total());
    ++itr->elem_num;
    if (el.type != itr->tlv_type) return TLV_RC_NOT_FOUND;
    itr->cur_len = el.length;
    itr->cursor = walk.cursor();
    itr->cur_value = el.value;
    *current = el;
    return TLV_RC_OK;
}

}  // namespace

int32_t tlvu_template_field_itr_get_next(void *target, tlvu_field_itr *itr,
                                         const Prepared *prepared) {
    if (target == nullptr || itr == nullptr || itr->table == nullptr ||
        itr->tlv_array == nullptr ||
        kind_of(entries(itr->table)[itr->entry_idx]) != Kind::array) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    Element current;
    const int32_t rc = itr->elem_num == -1 ? first_step(itr, &current) : later_step(itr, &current);
    if (rc != TLV_RC_OK) return rc;
    return store_value(target, itr->table, itr->entry_idx, current, itr->call_flags,
                       kIteratorName, false, prepared == nullptr, prepared);
}

}  // namespace tlv::engine

extern "C" {

int32_t tlvu_get_field(void *target, const void *tlv_array, int32_t alloc, uint32_t tlv_type,
                       uint32_t call_flags, tlvu_template_table *table) {
    return tlv::engine::tlvu_template_get_field(target, tlv_array, alloc, tlv_type, call_flags,
                                                table, true);
}

int32_t tlvu_get_field_r(void *target, const void *tlv_array, int32_t alloc, uint32_t tlv_type,
                         uint32_t call_flags, const tlvu_template_table *table) {
    return tlvu_get_field_report(target, tlv_array, alloc, tlv_type, call_flags, table, nullptr);
}

int32_t tlvu_get_field_report(void *target, const void *tlv_array, int32_t alloc,
                              uint32_t tlv_type, uint32_t call_flags,
                              const tlvu_template_table *table, tlvu_decode_report *report) {
    using namespace tlv::engine;
    Trail trail(tlv_array, report);
    const int32_t rc = tlvu_template_get_field(target, tlv_array, alloc, tlv_type, call_flags,
                                               table, false, &trail);
    return trail.finish(rc, kGetFieldName);
}

}  // extern "C"

namespace {

// The iterator's start, the entry found by a scan of the table or in the
// prepared table's index.
[[nodiscard]] int32_t itr_init(tlvu_field_itr *itr, const void *tlv_array, int32_t alloc,
                               const tlvu_template_table *table, uint32_t call_flags,
                               uint16_t tlv_type, const tlv::engine::Prepared *prepared) {
    using namespace tlv::engine;
    if (itr == nullptr || tlv_array == nullptr || alloc < 0 || table == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    std::memset(itr, 0, sizeof *itr);
    int32_t index;
    const int32_t rc = prepared != nullptr ? prepared->index_of(table)->find(tlv_type, &index)
                                           : tlvu_table_find_entry(table, tlv_type, &index);
    if (rc != TLV_RC_OK) return rc;
    if (kind_of(entries(table)[index]) != Kind::array) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    itr->tlv_array = tlv_array;
    itr->alloc = alloc;
    // The record's table word is not const; a prepared iteration never
    // writes through it.
    itr->table = const_cast<tlvu_template_table *>(table);
    itr->call_flags = call_flags;
    itr->tlv_type = tlv_type;
    itr->entry_idx = index;
    itr->elem_num = -1;
    return TLV_RC_OK;
}

}  // namespace

extern "C" {

int32_t tlvu_field_itr_init(tlvu_field_itr *itr, const void *tlv_array, int32_t alloc,
                            tlvu_template_table *table, uint32_t call_flags, uint16_t tlv_type) {
    return itr_init(itr, tlv_array, alloc, table, call_flags, tlv_type, nullptr);
}

int32_t tlvu_field_itr_get_next(void *target, tlvu_field_itr *itr) {
    return tlv::engine::tlvu_template_field_itr_get_next(target, itr, nullptr);
}

int32_t tlvu_prepared_get_field_r(void *target, const void *tlv_array, int32_t alloc,
                                  uint32_t tlv_type, uint32_t call_flags,
                                  const tlvu_prepared_table *prepared) {
    return tlvu_prepared_get_field_report(target, tlv_array, alloc, tlv_type, call_flags,
                                          prepared, nullptr);
}

int32_t tlvu_prepared_get_field_report(void *target, const void *tlv_array, int32_t alloc,
                                       uint32_t tlv_type, uint32_t call_flags,
                                       const tlvu_prepared_table *prepared,
                                       tlvu_decode_report *report) {
    using namespace tlv::engine;
    Trail trail(tlv_array, report);
    if (prepared == nullptr) {
        tlvu_assert(0);
        return trail.finish(TLV_RC_BAD_PARAM, nullptr);
    }
    const int32_t rc = tlvu_template_get_field(target, tlv_array, alloc, tlv_type, call_flags,
                                               prepared->root(), false, &trail, prepared);
    return trail.finish(rc, kGetFieldName);
}

int32_t tlvu_prepared_field_itr_init(tlvu_field_itr *itr, const void *tlv_array, int32_t alloc,
                                     const tlvu_prepared_table *prepared, uint32_t call_flags,
                                     uint16_t tlv_type) {
    if (prepared == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    return itr_init(itr, tlv_array, alloc, prepared->root(), call_flags, tlv_type, prepared);
}

int32_t tlvu_prepared_field_itr_get_next(void *target, tlvu_field_itr *itr,
                                         const tlvu_prepared_table *prepared) {
    // The record must come from tlvu_prepared_field_itr_init with this
    // prepared table: its table is the one prepared.
    if (prepared == nullptr || itr == nullptr || itr->table != prepared->root()) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    return tlv::engine::tlvu_template_field_itr_get_next(target, itr, prepared);
}

}  // extern "C"
