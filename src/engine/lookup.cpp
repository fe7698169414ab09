#include "lookup.hpp"

#include <algorithm>

namespace tlv::engine {

namespace {

// What the linear lookup can return: 16-bit types, and of a group only its
// head.
bool findable(const tlvu_template_entry &e) {
    const bool member_only = has(e, TLVU_EF_GROUP) && !has(e, TLVU_EF_GROUP_HEAD);
    return e.type <= UINT16_MAX && !member_only;
}

}  // namespace

EntryLookup::EntryLookup(tlvu_template_table *table) : table_(table) {
    if (table == nullptr) return;
    tlvu_template_entry *e = entries(table);
    int32_t n = 0;
    uint32_t max_type = 0;
    for (; !is_terminator(e[n]) && n <= kMaxIndexed; ++n)
        if (findable(e[n]) && e[n].type > max_type) max_type = e[n].type;
    if (n <= kScanned || n > kMaxIndexed) return;

    if (max_type < static_cast<uint32_t>(kDirectTypes)) {
        mode_ = Mode::direct;
        max_type_ = static_cast<int32_t>(max_type);
        std::fill(direct_, direct_ + max_type + 1, int16_t{-1});
        for (int32_t i = 0; i < n; ++i)
            if (findable(e[i]) && direct_[e[i].type] < 0) direct_[e[i].type] = static_cast<int16_t>(i);
        return;
    }

    mode_ = Mode::sorted;
    for (int32_t i = 0; i < n; ++i)
        if (findable(e[i]))
            slots_[slots_used_++] = Slot{static_cast<uint16_t>(e[i].type), static_cast<uint16_t>(i)};
    // Sorted by type, and within a type by entry index, so that the first
    // slot of a type is the entry a linear scan finds first.
    std::sort(slots_, slots_ + slots_used_, [](const Slot &a, const Slot &b) {
        return a.type != b.type ? a.type < b.type : a.index < b.index;
    });
}

int32_t EntryLookup::find_sorted(uint16_t type, int32_t *index) const {
    const Slot *end = slots_ + slots_used_;
    const Slot *it = std::lower_bound(slots_, end, type,
                                      [](const Slot &s, uint16_t t) { return s.type < t; });
    if (it == end || it->type != type) return TLV_RC_NOT_FOUND;
    *index = it->index;
    return TLV_RC_OK;
}

}  // namespace tlv::engine
