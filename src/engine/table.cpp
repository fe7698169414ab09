// SPDX-License-Identifier: MIT
// Operations on template tables shared by the whole engine: entry lookup,
// the decode counters and the cached group lengths.
#include "engine.hpp"

namespace tlv::engine {

// Applications declare tables in exactly this shape on the 32-bit target.
static_assert(sizeof(void *) != 4 || sizeof(tlvu_template_table) == 16, "16-byte table header");
static_assert(sizeof(void *) != 4 || sizeof(tlvu_template_entry) == 48, "48-byte table entries");
static_assert(sizeof(tlvu_template_table) % alignof(tlvu_template_entry) == 0,
              "entries follow the header directly");

int32_t tlvu_table_find_entry(const tlvu_template_table *table, uint16_t type, int32_t *index) {
    if (table == nullptr || index == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    const tlvu_template_entry *e = entries(table);
    for (int32_t i = 0; !is_terminator(e[i]); ++i) {
        if (e[i].type != type) continue;
        // Group members other than the head are reached through their head.
        if (!tlv_entry_is_group_member(&e[i])) {
            *index = i;
            return TLV_RC_OK;
        }
    }
    return TLV_RC_NOT_FOUND;
}

int32_t tlvu_table_reset_cur_idx(tlvu_template_table *table) {
    tlvu_template_entry *e = entries(table);
    // Only words that are not 0 already are stored: the same table for the
    // caller, fewer written cache lines for a large one.
    for (int32_t i = 0; !is_terminator(e[i]); ++i)
        if (load_word(e[i].cur_idx) != 0) store_word(e[i].cur_idx, 0);
    return TLV_RC_OK;
}

namespace {

// The entry right after a group head must continue the group if it has the
// head's type, and must not pose as a member of some other group.
bool follows_group_rule(const tlvu_template_entry &head, const tlvu_template_entry &next) {
    if (is_terminator(next)) return true;
    if (next.type == head.type) return has(next, TLVU_EF_GROUP);
    return !tlv_entry_is_group_member(&next);
}

}  // namespace

int32_t group_length(const tlvu_template_table *table, int32_t index, bool cache) {
    if (table == nullptr) return 0;
    const tlvu_template_entry *e = entries(table);
    const tlvu_template_entry &head = e[index];
    if (!tlv_entry_is_group_head(&head)) return 0;
    const int32_t cached = load_word(head.group_len);
    if (cached != -1) return cached;

    if (!follows_group_rule(head, e[index + 1])) tlvu_assert(0);
    int64_t sum = 0;
    for (int32_t i = index; !is_terminator(e[i]); ++i) {
        if (e[i].type != head.type || !has(e[i], TLVU_EF_GROUP)) break;
        sum += e[i].elem_sz;
    }
    const int32_t length = sum > INT32_MAX || sum < 0 ? 0 : static_cast<int32_t>(sum);
    // Only the classic calls cache it, and only they were given a table
    // they may write.
    if (cache) store_word(const_cast<tlvu_template_entry &>(head).group_len, length);
    return length;
}

int32_t tlvu_table_get_group_len(tlvu_template_table *table, int32_t index) {
    return group_length(table, index, true);
}

int32_t encoded_element_count(const tlvu_template_entry &e, void *structure, bool present) {
    int32_t count;
    if (is_counted(e) && present && structure != nullptr) {
        count = read_count(e, structure);
        return count < 0 || count > fixed_capacity(e) ? -1 : count;
    }
    if (tlv_entry_is_fixed_array(&e))
        count = fixed_capacity(e);
    else if (tlv_entry_is_array(&e))
        count = e.count_fn != nullptr ? e.count_fn(structure) : 0;
    else
        count = 0;
    return count < 0 ? 0 : count;
}

}  // namespace tlv::engine
