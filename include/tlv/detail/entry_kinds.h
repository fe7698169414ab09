/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: what a template entry's flags and sub_table make of it, written
 * once for the engine, its table check and the C++ layer.  The engine
 * takes an entry's kind in this order of precedence: an array (fixed or
 * variable), a user-defined value, a nested structure, a group member or
 * head, a plain value.
 *
 * Not for applications: installed as a detail of <tlv/tlv.hpp>.
 * Everything is static inline, nothing is exported, and it compiles as
 * C99 and as C++.
 */
#ifndef TLV_DETAIL_ENTRY_KINDS_H
#define TLV_DETAIL_ENTRY_KINDS_H

#include <tlv/template.h>

/** Whether entry `e` carries `flag`. */
static inline int tlv_entry_has(const tlvu_template_entry *e, uint32_t flag) {
    return (e->flags & flag) != 0;
}

/** The entry that ends a table. */
static inline int tlv_entry_is_terminator(const tlvu_template_entry *e) { return e->elem_sz == -1; }

/** An array entry, fixed or variable (either array flag). */
static inline int tlv_entry_is_array(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_ARRAY | TLVU_EF_VAR_ARRAY);
}

/** A fixed-capacity array (TLVU_EF_ARRAY, also with TLVU_EF_VAR_ARRAY). */
static inline int tlv_entry_is_fixed_array(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_ARRAY);
}

/**
 * A bounded fixed array (TLVU_EF_COUNTED): its element count is the int32_t
 * right before it.  A count word that would lie before the structure (a
 * table that tlvu_table_check refuses) is never read or written: the array
 * then travels as a plain fixed array.
 */
static inline int tlv_entry_is_counted(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_COUNTED) && tlv_entry_is_fixed_array(e) && e->offset >= 4;
}

/** A variable array: TLVU_EF_VAR_ARRAY without TLVU_EF_ARRAY. */
static inline int tlv_entry_is_var_array(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_VAR_ARRAY) && !tlv_entry_has(e, TLVU_EF_ARRAY);
}

/** A value (or elements) that the entry's callbacks make and read. */
static inline int tlv_entry_is_userdef(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_USERDEF);
}

/** An entry with either group flag. */
static inline int tlv_entry_is_grouped(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD);
}

/** A group's head: both group flags. */
static inline int tlv_entry_is_group_head(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_GROUP) && tlv_entry_has(e, TLVU_EF_GROUP_HEAD);
}

/** A group member other than the head, reached only through its head. */
static inline int tlv_entry_is_group_member(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_GROUP) && !tlv_entry_has(e, TLVU_EF_GROUP_HEAD);
}

/** A nested structure stored in place: a sub_table, not an array, not
 * user-defined. */
static inline int tlv_entry_is_nested(const tlvu_template_entry *e) {
    return !tlv_entry_is_array(e) && !tlv_entry_is_userdef(e) && e->sub_table != NULL;
}

/** An array whose elements are nested structures. */
static inline int tlv_entry_has_nested_elements(const tlvu_template_entry *e) {
    return tlv_entry_is_array(e) && !tlv_entry_is_userdef(e) && e->sub_table != NULL;
}

/** A variable array of nested structures, each right after the one
 * before it (so only the last may have elements of its own). */
static inline int tlv_entry_has_trailing_elements(const tlvu_template_entry *e) {
    return tlv_entry_has(e, TLVU_EF_VAR_ARRAY) && !tlv_entry_is_userdef(e) &&
           e->sub_table != NULL;
}

/** Group flags together with an array flag, TLVU_EF_USERDEF or a
 * sub_table: flags that combine badly. */
static inline int tlv_entry_has_bad_group_flags(const tlvu_template_entry *e) {
    return tlv_entry_is_grouped(e) &&
           (tlv_entry_is_array(e) || tlv_entry_is_userdef(e) || e->sub_table != NULL);
}

#endif /* TLV_DETAIL_ENTRY_KINDS_H */
