// The engine's bounded walk over a 16-bit TLV array.
#include "../arrays/array_core.hpp"
#include "engine.hpp"

namespace tlv::engine {

using Packed16 = tlv::arrays::Layout<tlv::arrays::Packed16>;

int32_t BoundedWalk::truncated() const {
    tlvu_error_print("%s: trunkated1 tlv alloc %d, curr %d\n", who_,
                     static_cast<int>(limit_.bytes), static_cast<int>(total_));
    return TLV_RC_TRUNCATED;
}

int32_t BoundedWalk::check_count_word() const {
    return limit_.exceeded_by(4) ? truncated() : TLV_RC_OK;
}

int32_t BoundedWalk::count() const {
    return tlv::arrays::as_signed(Packed16::count(array_, net_));
}

int32_t BoundedWalk::refused(int32_t rc) const {
    tlvu_error_print("%s: can't get all tlv array ERR 0x%x\n", who_, static_cast<unsigned>(rc));
    return rc;
}

}  // namespace tlv::engine
