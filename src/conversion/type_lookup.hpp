// The width conversion's entry lookup: the first entry whose type word
// equals a TLV's type, group flags not looked at.  Tables of more than a
// few entries get a sorted index built on the stack for the one call, so a
// TLV's lookup costs the same whatever the table's length; nothing is
// allocated or kept between calls.
#pragma once

#include <algorithm>

#include "../engine/engine.hpp"

namespace tlv::conversion {

int32_t tlv_conv_find_entry(tlvu_template_table *table, uint32_t type, int32_t *index);

class TypeLookup {
public:
    explicit TypeLookup(tlvu_template_table *table) : table_(table) {
        tlvu_template_entry *e = engine::entries(table);
        int32_t n = 0;
        while (!engine::is_terminator(e[n]) && n <= kMaxIndexed) ++n;
        if (n <= kScanned || n > kMaxIndexed) return;
        for (int32_t i = 0; i < n; ++i) slots_[i] = Slot{e[i].type, i};
        // By type, then entry index: the first slot of a type is the entry
        // a scan finds first.
        std::sort(slots_, slots_ + n, [](const Slot &a, const Slot &b) {
            return a.type != b.type ? a.type < b.type : a.index < b.index;
        });
        used_ = n;
    }

    int32_t find(uint32_t type, int32_t *index) const {
        if (used_ == 0) return tlv_conv_find_entry(table_, type, index);
        const Slot *end = slots_ + used_;
        const Slot *it = std::lower_bound(slots_, end, type,
                                          [](const Slot &s, uint32_t t) { return s.type < t; });
        if (it == end || it->type != type) return TLV_RC_NOT_FOUND;
        *index = it->index;
        return TLV_RC_OK;
    }

    tlvu_template_table *table() const { return table_; }

private:
    static constexpr int32_t kScanned = 8;
    static constexpr int32_t kMaxIndexed = 256;

    struct Slot {
        uint32_t type;
        int32_t index;
    };

    tlvu_template_table *table_;
    int32_t used_ = 0;
    Slot slots_[kMaxIndexed];
};

}  // namespace tlv::conversion
