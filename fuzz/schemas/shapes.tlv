// SPDX-License-Identifier: MIT
// Imported by differential.tlv.

/// A point; network order.
message point {
    u16 x = 1;
    i32 y = 2;
}
