// SPDX-License-Identifier: MIT
// TLV-to-structure decoding: a size pass over the whole array first (so the
// structure is allocated once, at its final size, and the limit is checked
// before anything is written), then one pass that stores every TLV into the
// field of the entry that maps its type.
#include "engine.hpp"
#include "type_index.hpp"

namespace tlv::engine {

namespace {

constexpr const char *kSizePassName = "tlvu_template_table_get_struct_size_from_tlv";
constexpr const char *kDecodeName = "tlvu_template_table_convert_tlv_to_struct";
constexpr const char *kFieldName = "tlvu_table_convert_tlv_to_indv_field";

bool fits_int32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

int32_t size_pass_at(int32_t *size, const void *tlv_array, Limit limit,
                     tlvu_template_table *table, Nesting nesting, IndexSpace &space);

// The growth that one TLV of a mapped type adds to the structure: an
// element of a variable array, and the growth of a nested structure.  A
// nested element of a variable array counts both: its own variable parts
// are stored after it, beyond the element (a recursive structure), so the
// decoder needs room for them too.  A nested array that fails here adds
// nothing (its decode reports it), unless it nests too deep: that fails
// the pass.
[[nodiscard]] int32_t growth_of(const tlvu_template_entry &e, const Element &el,
                                Nesting nesting, int64_t *growth, IndexSpace &space) {
    const bool var = has(e, TLVU_EF_VAR_ARRAY);
    *growth = var ? e.elem_sz : 0;
    if (e.sub_table == nullptr || (var && has(e, TLVU_EF_USERDEF))) return TLV_RC_OK;
    int32_t nested = 0;
    const int32_t rc = size_pass_at(&nested, el.value, Limit::of(el.length), e.sub_table,
                                    nesting.below(), space);
    if (rc != TLV_RC_OK) return nesting.refused() ? rc : TLV_RC_OK;
    *growth += int64_t{nested} - e.sub_table->struct_size;
    return TLV_RC_OK;
}

// The size pass, with the lookup of the decode it serves.
int32_t size_pass(int32_t *size, const void *tlv_array, Limit limit, tlvu_template_table *table,
                  const EntryIndex &lookup, Nesting nesting, IndexSpace &space) {
    if (size == nullptr || tlv_array == nullptr || table == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    *size = table->struct_size;
    BoundedWalk walk(tlv_array, table_net_order(table), limit, kSizePassName);
    int32_t rc = walk.check_count_word();
    if (rc != TLV_RC_OK) return rc;

    int64_t total = table->struct_size;
    const int32_t n = walk.count();
    // Without a variable part only the limit is checked, and an array with
    // no limit passes as it stands (a step cannot fail on a positive count).
    const bool variable = lookup.any_special();
    if (!variable && !limit.bounded) return TLV_RC_OK;
    for (int32_t i = 0; i < n; ++i) {
        Element el{};
        if ((rc = walk.next(&el)) != TLV_RC_OK) return rc;
        if (!variable || !lookup.maybe_special(el.type)) continue;
        int32_t index;
        if (lookup.find(el.type, &index) != TLV_RC_OK) continue;
        const tlvu_template_entry &e = entries(table)[index];
        if (!has(e, TLVU_EF_VAR_ARRAY) && e.sub_table == nullptr) continue;
        int64_t growth = 0;
        if ((rc = growth_of(e, el, nesting, &growth, space)) != TLV_RC_OK) return rc;
        total += growth;
        if (!fits_int32(total)) return TLV_RC_BAD_PARAM;
        *size = static_cast<int32_t>(total);
    }
    return TLV_RC_OK;
}

// The size pass of one level, its index in the space of the outermost call.
int32_t size_pass_at(int32_t *size, const void *tlv_array, Limit limit,
                     tlvu_template_table *table, Nesting nesting, IndexSpace &space) {
    if (nesting.too_deep()) return nesting.refuse(kSizePassName);
    const EntryIndex lookup(table, space);
    return size_pass(size, tlv_array, limit, table, lookup, nesting, space);
}

}  // namespace

int32_t tlvu_template_table_get_struct_size_from_tlv(int32_t *size, const void *tlv_array,
                                                     Limit limit, tlvu_template_table *table,
                                                     Nesting nesting) {
    IndexSpace space;
    return size_pass_at(size, tlv_array, limit, table, nesting, space);
}

int32_t tlvu_table_convert_tlv_to_indv_field(const uint8_t *value, uint8_t *target,
                                             tlvu_template_table *table, int32_t index,
                                             int32_t length) {
    if (value == nullptr || target == nullptr || table == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    const tlvu_template_entry &e = entries(table)[index];
    // Under TLVU_EF_ENDIAN the TLV's length, not the field's, picks the
    // conversion.
    uint8_t scalar[8];
    const uint8_t *source = value;
    if (has(e, TLVU_EF_ENDIAN) && is_scalar_size(length)) {
        copy_swapped(scalar, value, length);
        source = scalar;
    }
    const int32_t copy = e.elem_sz < length ? e.elem_sz : length;
    if (e.elem_sz != length)
        tlvu_error_print("%s: elem sz [0x%x] differs from tlv_sz[0x%x]\n", kFieldName,
                         static_cast<unsigned>(e.elem_sz), static_cast<unsigned>(length));
    if (copy > 0) copy_value(target, source, static_cast<size_t>(copy));
    return TLV_RC_OK;
}

// Spreads a group's value over its members' fields, within the smaller of
// the group's length and the value's.
int32_t tlvu_table_convert_tlv_to_group(const uint8_t *value, uint8_t *target,
                                        tlvu_template_table *table, int32_t index,
                                        int32_t length) {
    if (value == nullptr || target == nullptr || table == nullptr ||
        kind_of(entries(table)[index]) == Kind::group_member) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    tlvu_template_entry *e = entries(table);
    const tlvu_template_entry &head = e[index];
    int64_t remaining = tlvu_table_get_group_len(table, index);
    if (length < remaining) remaining = length;

    const bool convert = has(head, TLVU_EF_ENDIAN) && !host_is_big_endian();
    const uint8_t *from = value;
    for (int32_t i = index; !is_terminator(e[i]) && e[i].type == head.type && remaining > 0;
         ++i) {
        const int64_t size = e[i].elem_sz;
        if (size > 0) {
            const Address field = field_address(target, int64_t{e[i].offset} - head.offset);
            if (!field.ok) return TLV_RC_BAD_PARAM;
            std::memcpy(field.at, from, static_cast<size_t>(size < remaining ? size : remaining));
            if (convert) swap_scalar(field.at, size);
        }
        from += size;
        remaining -= size;
    }
    return TLV_RC_OK;
}

namespace {

// Where the value of a TLV for entry `e` goes, and for array entries the
// slot it takes.
int32_t decode_target(tlvu_template_entry &e, uint8_t *structure, uint8_t **target) {
    const Kind kind = kind_of(e);
    if (kind == Kind::array) {
        // Full when one more element would end past array_size: the same
        // test as cur_idx >= array_size / elem_sz, without a division.
        if (has(e, TLVU_EF_ARRAY) && e.elem_sz > 0 &&
            (int64_t{e.cur_idx} + 1) * e.elem_sz > e.array_size) {
            tlvu_assert(0);
            return TLV_RC_ARRAY_FULL;
        }
        const Address slot = field_address(structure, e.offset, e.cur_idx, e.elem_sz);
        if (!slot.ok) return TLV_RC_BAD_PARAM;
        ++e.cur_idx;
        *target = slot.at;
        return TLV_RC_OK;
    }
    if (kind == Kind::userdef) {
        *target = structure;
        return TLV_RC_OK;
    }
    const Address field = field_address(structure, e.offset);
    if (!field.ok) return TLV_RC_BAD_PARAM;
    *target = field.at;
    return TLV_RC_OK;
}

int32_t decode(void **p_struct, const void *tlv_array, Limit limit, tlvu_template_table *table,
               uint32_t call_flags, Nesting nesting, IndexSpace &space);

// Stores one TLV into the structure by its entry's kind.
int32_t decode_element(tlvu_template_table *table, int32_t index, uint8_t *structure,
                       const Element &el, uint32_t call_flags, Nesting nesting,
                       IndexSpace &space) {
    tlvu_template_entry &e = entries(table)[index];
    const int32_t endian = endian_of(e);
    tlvu_debug_print("%s: entry[%d] data_sz[%d] flags[%x] p_struct[%p]\n", kDecodeName,
                     static_cast<int>(index), static_cast<int>(el.length),
                     static_cast<unsigned>(e.flags), static_cast<void *>(structure));
    uint8_t *target;
    int32_t rc = decode_target(e, structure, &target);
    if (rc != TLV_RC_OK) return rc;

    if (has(e, TLVU_EF_USERDEF)) {
        if (e.from_tlv_fn != nullptr) e.from_tlv_fn(target, el.value, el.length, endian);
        return TLV_RC_OK;
    }
    if (e.sub_table != nullptr) {
        tlvu_debug_print("%s: sub_table for entry[%d] tlv_dlen[%d]\n", kDecodeName,
                         static_cast<int>(index), static_cast<int>(el.length));
        void *nested = target;
        rc = decode(&nested, el.value, Limit::of(el.length), e.sub_table,
                    call_flags | TLVU_CF_CALLER_MEM, nesting.below(), space);
        if (rc != TLV_RC_OK && !nesting.refused())
            tlvu_error_print("%s: bad subtable parse\n", kDecodeName);
        return rc;
    }
    if (has(e, TLVU_EF_GROUP))
        return tlvu_table_convert_tlv_to_group(el.value, target, table, index, el.length);
    // A value of the field's own size, the common case, is stored here; any
    // other goes through the single-field copy, which reports the sizes.
    if (el.length == e.elem_sz) {
        if (has(e, TLVU_EF_ENDIAN) && is_scalar_size(el.length))
            copy_swapped(target, el.value, el.length);
        else if (el.length > 0)
            copy_value(target, el.value, el.length);
        return TLV_RC_OK;
    }
    return tlvu_table_convert_tlv_to_indv_field(el.value, target, table, index, el.length);
}

// The decoder; nested decodes share the index space of the outermost one.
int32_t decode(void **p_struct, const void *tlv_array, Limit limit, tlvu_template_table *table,
               uint32_t call_flags, Nesting nesting, IndexSpace &space) {
    if (p_struct == nullptr || tlv_array == nullptr || table == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    if (nesting.too_deep()) return nesting.refuse(kDecodeName);
    BoundedWalk walk(tlv_array, table_net_order(table), limit, kDecodeName);
    int32_t rc = walk.check_count_word();
    if (rc != TLV_RC_OK) return rc;
    const int32_t n = walk.count();
    if (n < 0) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    tlvu_debug_print("%s: num_tlv[%d]\n", kDecodeName, static_cast<int>(n));
    tlvu_assert(((call_flags & TLVU_CF_CALLER_MEM) != 0) == (*p_struct != nullptr) ? 1 : 0);

    const EntryIndex lookup(table, space);
    int32_t size = 0;
    rc = size_pass(&size, tlv_array, limit, table, lookup, nesting, space);
    if (rc != TLV_RC_OK) return rc;
    if (size == 0) return TLV_RC_OK;
    if (size < 0) return TLV_RC_BAD_PARAM;

    // The counters are reset after the allocation and init_fn, as always.
    // Nothing can have changed them since the index saw them all at 0 when
    // the caller gave the structure, there is no init_fn and the size pass
    // ran no nested pass (only those call out before this point): the
    // reset would then store nothing, and is not walked.
    const bool counters_clean = *p_struct != nullptr && table->init_fn == nullptr &&
                                !lookup.any_special() && lookup.all_clean();
    if (*p_struct == nullptr) {
        void *block = tlvu_malloc(static_cast<uint32_t>(size));
        if (block == nullptr) return TLV_RC_NO_MEMORY;
        std::memset(block, 0, static_cast<size_t>(size));
        *p_struct = block;
    }
    uint8_t *structure = static_cast<uint8_t *>(*p_struct);
    if (table->init_fn != nullptr) table->init_fn(structure, size);
    if (!counters_clean) tlvu_table_reset_cur_idx(table);

    bool skipped = false;
    for (int32_t i = 0; i < n; ++i) {
        Element el{};
        if ((rc = walk.next(&el)) != TLV_RC_OK) return rc;
        int32_t index;
        if (lookup.find(el.type, &index) != TLV_RC_OK) {
            if ((call_flags & TLVU_CF_REPORT_UNKNOWN) != 0) skipped = true;
            continue;
        }
        if ((rc = decode_element(table, index, structure, el, call_flags, nesting, space)) !=
            TLV_RC_OK)
            return rc;
    }
    return skipped ? TLV_RC_UNKNOWN_TYPE : TLV_RC_OK;
}

}  // namespace

int32_t tlvu_template_table_convert_tlv_to_struct(void **p_struct, const void *tlv_array,
                                                  Limit limit, tlvu_template_table *table,
                                                  uint32_t call_flags, Nesting nesting) {
    IndexSpace space;
    return decode(p_struct, tlv_array, limit, table, call_flags, nesting, space);
}

}  // namespace tlv::engine

extern "C" {

int32_t tlvu_table_convert_tlv_to_struct(void **p_struct, const void *tlv_array, int32_t alloc,
                                         tlvu_template_table *table, uint32_t call_flags) {
    bool refused;
    return tlv::engine::tlvu_template_table_convert_tlv_to_struct(
        p_struct, tlv_array, tlv::engine::Limit::from_alloc(alloc), table, call_flags,
        tlv::engine::Nesting::top(&refused));
}

int32_t tlvu_table_get_struct_size_from_tlv(int32_t *size, const void *tlv_array, uint32_t alloc,
                                            tlvu_template_table *table) {
    const tlv::engine::Limit limit =
        alloc == 0 ? tlv::engine::Limit::none() : tlv::engine::Limit::of(alloc);
    bool refused;
    return tlv::engine::tlvu_template_table_get_struct_size_from_tlv(
        size, tlv_array, limit, table, tlv::engine::Nesting::top(&refused));
}

}  // extern "C"
