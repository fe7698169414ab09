// SPDX-License-Identifier: MIT
// Imported by layouts.tlv: messages of another file, in both orders.

message point {
    u16 x = 1;
    i32 y = 2;
}

message hpoint [host] {
    u16 x = 1;
    i64 y = 2 [network];
    f32 f = 3;
}
