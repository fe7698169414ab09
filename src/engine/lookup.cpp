#include "lookup.hpp"

#include <algorithm>

namespace tlv::engine {

EntryLookup::EntryLookup(tlvu_template_table *table) : table_(table) {
    if (table == nullptr) return;
    tlvu_template_entry *e = entries(table);
    int32_t n = 0;
    while (!is_terminator(e[n]) && n <= kMaxIndexed) ++n;
    if (n <= kScanned || n > kMaxIndexed) return;

    for (int32_t i = 0; i < n; ++i) {
        // Only what the linear lookup can return: 16-bit types, and of a
        // group only its head.
        const bool member_only = has(e[i], TLVU_EF_GROUP) && !has(e[i], TLVU_EF_GROUP_HEAD);
        if (e[i].type > UINT16_MAX || member_only) continue;
        slots_[slots_used_++] = Slot{static_cast<uint16_t>(e[i].type), static_cast<uint16_t>(i)};
    }
    // Sorted by type, and within a type by entry index, so that the first
    // slot of a type is the entry a linear scan finds first.
    std::sort(slots_, slots_ + slots_used_, [](const Slot &a, const Slot &b) {
        return a.type != b.type ? a.type < b.type : a.index < b.index;
    });
    indexed_ = true;
}

int32_t EntryLookup::find(uint16_t type, int32_t *index) const {
    if (!indexed_) return tlvu_table_find_entry(table_, type, index);
    const Slot *end = slots_ + slots_used_;
    const Slot *it = std::lower_bound(slots_, end, type,
                                      [](const Slot &s, uint16_t t) { return s.type < t; });
    if (it == end || it->type != type) return TLV_RC_NOT_FOUND;
    *index = it->index;
    return TLV_RC_OK;
}

}  // namespace tlv::engine
