// Entry lookup for walks that look up every TLV of an array: the decoder
// and its size pass.  Small tables are scanned; larger ones get an index of
// their types built on the stack for the one call (nothing is allocated
// and nothing is kept between calls), so a TLV's lookup costs the same
// whatever the table's length.  The result is always the one the linear
// lookup gives: the first entry of the type that is not a group member
// other than a head.
#pragma once

#include "engine.hpp"

namespace tlv::engine {

class EntryLookup {
public:
    explicit EntryLookup(tlvu_template_table *table);
    int32_t find(uint16_t type, int32_t *index) const;

private:
    // Tables up to this many entries are scanned: as fast as an index.
    static constexpr int32_t kScanned = 16;
    // Tables beyond this many entries are scanned too (the index lives on
    // the stack).
    static constexpr int32_t kMaxIndexed = 1024;

    struct Slot {
        uint16_t type;
        uint16_t index;
    };

    tlvu_template_table *table_;
    int32_t slots_used_ = 0;
    bool indexed_ = false;
    Slot slots_[kMaxIndexed];
};

}  // namespace tlv::engine
