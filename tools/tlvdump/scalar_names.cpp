// SPDX-License-Identifier: MIT
#include "scalar_names.hpp"

namespace tlvdump {

// The enumerator's value is the index, so kNames must keep the order of Scalar's enumerators.
const char *scalar_name(tlv::schema::Scalar s) {
    static const char *const kNames[] = {"u8", "i8", "u16", "i16", "u32", "i32", "u64", "i64", "f32", "f64"};
    return kNames[static_cast<int>(s)];
}

}  // namespace tlvdump
