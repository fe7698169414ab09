// SPDX-License-Identifier: MIT
// Every feature of the schema language once, for the differential fuzz
// targets and the tests: compiled codecs against the engine under the
// generated tables.
import "shapes.tlv";

/// Scalars, byte blocks, strings, arrays, nesting, a group, a user-defined
/// field and a variable array, in network order.
message record {
    reserved 20 to 29, 99;
    u32 id = 1;
    u16 port = 2 [host];
    i64 big = 3;
    f32 ratio = 4;
    f64 precise = 15;
    i8 small = 16;
    bytes[6] mac = 5;
    string[8] name = 6;
    u16 samples[3] = 7;
    point where = 8;
    point corners[2] = 9;
    /// Three fields in one TLV.
    group flags = 10 { u8 flag; u32 mask; u16 half; }
    bytes[8] blob = 11 [user(blob_to_tlv, blob_from_tlv, blob_length)];
    string[5] tags[2] = 12;
    u32 items[] = 14;
}

/// Host order, with values in network order where they say so.
message hostrec [host] {
    u32 a = 1;
    u64 b = 2 [network];
    group g = 3 [network] { u16 x; u8 y; bytes[3] z; }
    point p = 4;
    bytes[2] pairs[2] = 6 [user(pair_to_tlv, pair_from_tlv, pair_length)];
    string[4] words[] = 5;
}

/// A recursive structure: each node's children follow it in memory.
message node [host] {
    i32 value = 1;
    node children[] = 2;
}

/// A nested structure with a variable part, as the last field.
message wrapper [init(wrapper_init)] {
    u8 tag = 1;
    node tree = 2;
}
