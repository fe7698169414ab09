// Entry lookup for walks that look up every TLV of an array: the decoder
// and its size pass.  An index of the table's types is built on the stack
// for the one call (nothing is allocated and nothing is kept between
// calls), so a TLV's lookup costs the same whatever the table's length:
// a direct slot per type when the types are small numbers, else a sorted
// index for larger tables; tiny tables are scanned.  The result is always
// the one the linear lookup gives: the first entry of the type that is not
// a group member other than a head.
#pragma once

#include "engine.hpp"

namespace tlv::engine {

class EntryLookup {
public:
    explicit EntryLookup(tlvu_template_table *table);

    int32_t find(uint16_t type, int32_t *index) const {
        if (mode_ == Mode::direct) {
            if (type > max_type_ || direct_[type] < 0) return TLV_RC_NOT_FOUND;
            *index = direct_[type];
            return TLV_RC_OK;
        }
        return mode_ == Mode::sorted ? find_sorted(type, index)
                                     : tlvu_table_find_entry(table_, type, index);
    }

private:
    enum class Mode { scan, direct, sorted };

    // Tables this small are scanned: as fast as any index.
    static constexpr int32_t kScanned = 4;
    // Types below this get a slot of their own.
    static constexpr int32_t kDirectTypes = 512;
    // Larger tables with larger types get a sorted index up to this size
    // (beyond it they are scanned).  The index lives on the stack of every
    // nested decode, so it is kept to about a kilobyte.
    static constexpr int32_t kMaxIndexed = 256;

    struct Slot {
        uint16_t type;
        uint16_t index;
    };

    int32_t find_sorted(uint16_t type, int32_t *index) const;

    tlvu_template_table *table_;
    Mode mode_ = Mode::scan;
    int32_t max_type_ = -1;
    int32_t slots_used_ = 0;
    union {
        int16_t direct_[kDirectTypes];
        Slot slots_[kMaxIndexed];
    };
};

}  // namespace tlv::engine
