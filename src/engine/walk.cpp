// SPDX-License-Identifier: MIT
// The engine's bounded walk over a 16-bit TLV array.
#include "../arrays/array_core.hpp"
#include "engine.hpp"

namespace tlv::engine {

#ifdef TLV_COUNT_VISITS
uint64_t element_visits = 0;
#endif

int32_t walk_truncated(const char *who, Limit limit, uint64_t total) {
    if (who != nullptr)
        tlvu_error_print("%s: trunkated1 tlv alloc %d, curr %d\n", who,
                     static_cast<int>(limit.bytes), static_cast<int>(total));
    return TLV_RC_TRUNCATED;
}

int32_t walk_refused(const char *who, int32_t rc) {
    if (who != nullptr)
        tlvu_error_print("%s: can't get all tlv array ERR 0x%x\n", who, static_cast<unsigned>(rc));
    return rc;
}

}  // namespace tlv::engine
