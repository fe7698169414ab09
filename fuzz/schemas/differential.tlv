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
    u64 stamps[2] = 7;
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

/// A small message of fixed size, held by value below.
message pair {
    u8 left = 1;
    u32 right = 2;
}

/// A large message: its single plain values go through the table-driven
/// core, in runs broken by values of other kinds, with types out of order;
/// every value has a size known in advance but the variable array.
message large {
    u8 va0 = 300;
    u16 va1 = 297;
    u32 va2 = 294;
    u64 va3 = 291;
    i16 va4 = 288;
    i32 va5 = 285 [host];
    f64 va6 = 282;
    bytes[3] va7 = 279;
    bytes[4] va8 = 276;
    u8 va9 = 273;
    u16 va10 = 270;
    u32 va11 = 267;
    u64 va12 = 264;
    i16 va13 = 261;
    i32 va14 = 258;
    f64 va15 = 255;
    bytes[3] va16 = 252;
    bytes[4] va17 = 249;
    u8 va18 = 246;
    u16 va19 = 243;
    u32 va20 = 240;
    u64 va21 = 237;
    i16 va22 = 234;
    i32 va23 = 231;
    f64 va24 = 228;
    bytes[3] va25 = 225;
    bytes[4] va26 = 222;
    u8 va27 = 219 [host];
    u16 va28 = 216;
    u32 va29 = 213;
    group g = 1 { u16 x; u32 y; }
    u8 vb0 = 2;
    u16 vb1 = 4;
    u32 vb2 = 6;
    u64 vb3 = 8;
    i16 vb4 = 10;
    i32 vb5 = 12 [host];
    f64 vb6 = 14;
    bytes[3] vb7 = 16;
    bytes[4] vb8 = 18;
    u8 vb9 = 20;
    u16 vb10 = 22;
    u32 vb11 = 24;
    u64 vb12 = 26;
    i16 vb13 = 28;
    i32 vb14 = 30;
    f64 vb15 = 32;
    bytes[3] vb16 = 34;
    bytes[4] vb17 = 36;
    u8 vb18 = 38;
    u16 vb19 = 40;
    u16 fixed[2] = 3;
    pair p = 5;
    u8 vc0 = 400;
    u16 vc1 = 401;
    u32 vc2 = 402;
    u64 vc3 = 403;
    i16 vc4 = 404;
    i32 vc5 = 405 [host];
    f64 vc6 = 406;
    bytes[3] vc7 = 407;
    bytes[4] vc8 = 408;
    u8 vc9 = 409;
    u16 vc10 = 410;
    u32 vc11 = 411;
    u64 vc12 = 412;
    i16 vc13 = 413;
    i32 vc14 = 414;
    f64 vc15 = 415;
    bytes[3] vc16 = 416;
    bytes[4] vc17 = 417;
    u8 vc18 = 418;
    u16 vc19 = 419;
    u32 tail[] = 7;
}

/// A large message in host order with a string among its plain values,
/// their types close together.
message large_text [host] {
    u8 vd0 = 110;
    u16 vd1 = 111;
    u32 vd2 = 112;
    u64 vd3 = 113 [host];
    i16 vd4 = 114;
    i32 vd5 = 115;
    f64 vd6 = 116;
    bytes[3] vd7 = 117;
    bytes[4] vd8 = 118;
    u8 vd9 = 119;
    u16 vd10 = 120 [host];
    u32 vd11 = 121;
    u64 vd12 = 122;
    i16 vd13 = 123;
    i32 vd14 = 124;
    f64 vd15 = 125;
    bytes[3] vd16 = 126;
    bytes[4] vd17 = 127;
    u8 vd18 = 128;
    u16 vd19 = 129;
    u32 vd20 = 130;
    u64 vd21 = 131;
    i16 vd22 = 132;
    i32 vd23 = 133;
    f64 vd24 = 134 [host];
    bytes[3] vd25 = 135;
    bytes[4] vd26 = 136;
    u8 vd27 = 137;
    u16 vd28 = 138;
    u32 vd29 = 139;
    u64 vd30 = 140;
    i16 vd31 = 141 [host];
    i32 vd32 = 142;
    f64 vd33 = 143;
    bytes[3] vd34 = 144;
    bytes[4] vd35 = 145;
    u8 vd36 = 146;
    u16 vd37 = 147;
    u32 vd38 = 148 [host];
    u64 vd39 = 149;
    string[6] text = 9;
    u8 ve0 = 20;
    u16 ve1 = 23;
    u32 ve2 = 26;
    u64 ve3 = 29 [host];
    i16 ve4 = 32;
    i32 ve5 = 35;
    f64 ve6 = 38;
    bytes[3] ve7 = 41;
    bytes[4] ve8 = 44;
    u8 ve9 = 47;
    u16 ve10 = 50 [host];
    u32 ve11 = 53;
    u64 ve12 = 56;
    i16 ve13 = 59;
    i32 ve14 = 62;
    f64 ve15 = 65;
    bytes[3] ve16 = 68;
    bytes[4] ve17 = 71;
    u8 ve18 = 74;
    u16 ve19 = 77;
    u32 ve20 = 80;
    u64 ve21 = 83;
    i16 ve22 = 86;
    i32 ve23 = 89;
    f64 ve24 = 92 [host];
    bytes[3] ve25 = 95;
    bytes[4] ve26 = 98;
    u8 ve27 = 101;
    u16 ve28 = 104;
    u32 ve29 = 107;
}
