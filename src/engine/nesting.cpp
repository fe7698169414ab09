// SPDX-License-Identifier: MIT
// The refusals of the recursive operations: arrays nested deeper than they
// accept, structures that cannot be laid out flat, and bounded arrays
// whose count they cannot send.
#include "engine.hpp"

namespace tlv::engine {

int32_t Nesting::refuse(const char *who) const {
    if (!*refused_ && who != nullptr)
        tlvu_error_print("%s: nesting deeper than %d levels\n", who, TLVU_MAX_NESTING);
    *refused_ = true;
    return TLV_RC_ERROR;
}

int32_t Nesting::refuse_tree(const char *who, const tlvu_template_entry &e, int32_t index,
                             int32_t k) const {
    if (!*refused_)
        tlvu_error_print("%s: entry[%d] type[%u]: element %d has elements of its own and is not "
                         "the last\n",
                         who, static_cast<int>(index), static_cast<unsigned>(e.type),
                         static_cast<int>(k));
    *refused_ = true;
    return TLV_RC_ERROR;
}

int32_t Nesting::refuse_count(const char *who, const tlvu_template_entry &e, int32_t index,
                              const void *structure) const {
    if (!*refused_ && who != nullptr)
        tlvu_error_print("%s: entry[%d] type[%u]: count %d outside 0 to %d\n", who,
                         static_cast<int>(index), static_cast<unsigned>(e.type),
                         static_cast<int>(read_count(e, structure)),
                         static_cast<int>(fixed_capacity(e)));
    *refused_ = true;
    return TLV_RC_ERROR;
}

}  // namespace tlv::engine
