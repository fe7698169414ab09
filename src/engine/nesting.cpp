// SPDX-License-Identifier: MIT
// The refusal of arrays nested deeper than the recursive operations accept.
#include "engine.hpp"

namespace tlv::engine {

int32_t Nesting::refuse(const char *who) const {
    if (!*refused_)
        tlvu_error_print("%s: nesting deeper than %d levels\n", who, TLVU_MAX_NESTING);
    *refused_ = true;
    return TLV_RC_ERROR;
}

}  // namespace tlv::engine
