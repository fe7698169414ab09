// SPDX-License-Identifier: MIT
#include "schema_listing/scalar_names.hpp"

namespace tlvdump {

// The enumerator's value is the index, so kNames needs one name per enumerator, in the same order.
const char *scalar_name(tlv::schema::Scalar s) {
    static const char *const kNames[] = {"u8", "i8", "u16", "i16", "u32", "i32", "u64", "i64", "f32", "f64"};
    return kNames[static_cast<int>(s)];
}

bool is_float(tlv::schema::Scalar s) { return s == tlv::schema::Scalar::f32 || s == tlv::schema::Scalar::f64; }

// Floats give false, so a caller must test is_float separately from the unsigned types.
bool is_signed(tlv::schema::Scalar s) {
    using tlv::schema::Scalar;
    return s == Scalar::i8 || s == Scalar::i16 || s == Scalar::i32 || s == Scalar::i64;
}

}  // namespace tlvdump
