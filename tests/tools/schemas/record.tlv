// SPDX-License-Identifier: MIT
// Every kind of field tlvdump --schema reads, for its tests.
import "shapes.tlv";

message record {
    reserved 20;
    u32 id = 1;
    u16 port = 2 [host];
    i8 delta = 3;
    string[8] name = 4;
    bytes[4] cookie = 5;
    point corners[2] = 6;
    group flags = 7 { u8 flag; u32 mask; }
    f64 ratio = 8;
    f32 scale = 9;
    i64 low = 10;
    u64 high = 11;
    bytes[2] blob = 12 [user(blob_to_tlv, blob_from_tlv, blob_length)];
    u16 hops[] = 13;
}
