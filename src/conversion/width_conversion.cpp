// SPDX-License-Identifier: MIT
// The exported width conversions, their required sizes and the four
// process-wide callback pointers.
#include "converter.hpp"
#include "directions.hpp"

extern "C" {
// Null until the program assigns them. The direction traits read these pointers afresh at each
// length_callback() or value_callback() call, so an assignment affects every later conversion in
// the process, on whichever thread.
tlvu_conv_fn tlvu_conv_16to32_usrdef_callback_fn = nullptr;
tlvu_conv_length_fn tlvu_conv_16to32_usrdef_length_callback_fn = nullptr;
tlvu_conv_fn tlvu_conv_32to16_usrdef_callback_fn = nullptr;
tlvu_conv_length_fn tlvu_conv_32to16_usrdef_length_callback_fn = nullptr;
}

namespace tlv::conversion {

namespace {

// Both null checks come before any walk, and their error code travels in the same uint32_t as a
// size, so callers must compare against TLV_RC_BAD_PARAM before using the result as a length.
template <class Dir>
uint32_t required_size(const void *in, tlvu_template_table *table) {
    if (in == nullptr || table == nullptr) return TLV_RC_BAD_PARAM;
    uint64_t size = 0;
    // One flag serves the whole call; Nesting::top gets its address, so it must stay in this frame
    // until the converter returns.
    bool refused;
    // 0, never the size of an array, when the input nests too deep.
    IndexSpace space;
    Converter<Dir>::required_size(in, table, false, 0, engine::Nesting::top(&refused), &size,
                                  space);
    return static_cast<uint32_t>(size);
}

}  // namespace

}  // namespace tlv::conversion

using tlv::conversion::Converter;
using tlv::conversion::SixteenToThirtyTwo;
using tlv::conversion::ThirtyTwoToSixteen;
using tlv::engine::Nesting;

extern "C" {

int32_t tlv_conv_to_thirtytwo(const void *in, tlvu_template_table *table, void **out,
                              uint32_t *out_size, uint32_t call_flags, uint32_t *used_len) {
    bool refused;
    // Index scratch belongs to this call's stack frame, so concurrent conversions do not share it.
    tlv::conversion::IndexSpace space;
    return Converter<SixteenToThirtyTwo>::convert(in, table, out, out_size, call_flags, used_len,
                                                  false, 0, Nesting::top(&refused), space);
}

// Reads Packed32 and writes Packed16, consulting only the 32to16 callback pair.
int32_t tlv_conv_to_sixteen(const void *in, tlvu_template_table *table, void **out,
                            uint32_t *out_size, uint32_t call_flags, uint32_t *used_len) {
    bool refused;
    tlv::conversion::IndexSpace space;
    return Converter<ThirtyTwoToSixteen>::convert(in, table, out, out_size, call_flags, used_len,
                                                  false, 0, Nesting::top(&refused), space);
}

uint32_t tlv_req_size_thirtytwo(const void *in, tlvu_template_table *table) {
    return tlv::conversion::required_size<SixteenToThirtyTwo>(in, table);
}

// Sizes the Packed16 output, so it pairs with tlv_conv_to_sixteen, not with the widening call.
uint32_t tlv_req_size_sixteen(const void *in, tlvu_template_table *table) {
    return tlv::conversion::required_size<ThirtyTwoToSixteen>(in, table);
}

}  // extern "C"
