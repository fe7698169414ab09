// SPDX-License-Identifier: MIT
// Every layout of the schema language, for the Python modules against the
// compiled C codecs: both byte orders of arrays, scalars, groups (bytes
// members included), strings, byte blocks, fixed and variable arrays,
// nested and imported messages, chains, user-defined fields, and names
// that Python keeps for itself.
import "parts.tlv";

message scalars {
    u8 a = 1;
    i8 b = 2;
    u16 c = 3;
    i16 d = 4;
    u32 e = 5;
    i32 f = 6;
    u64 g = 7;
    i64 h = 8;
    f32 i = 9;
    f64 j = 10;
}

/// Host order, with some values in network order.
message hscalars [host] {
    u8 a = 1;
    u16 c = 3;
    i32 f = 6;
    u64 g = 7 [network];
    i64 h = 8;
    f32 i = 9;
    f64 j = 10 [network];
    i16 d = 11 [network];
}

message blocks {
    bytes[6] mac = 1;
    bytes[4] ip4 = 2;
    bytes[16] ip6 = 3;
    string[8] name = 4;
    string[1] empty = 5;
    string[5] tags[3] = 6;
    bytes[2] pairs[2] = 7;
    bytes[1] one = 8;
}

message groups [host] {
    u8 tag = 1;
    group g = 2 [network] { u16 x; bytes[3] raw; u8 y; i64 z; }
    group h = 3 { u32 m; bytes[2] two; f64 d; }
}

message arrays {
    u16 fixed[3] = 1;
    point pts[2] = 2;
    hpoint hp = 3;
    f32 vals[] = 4;
}

message words {
    u8 tag = 1;
    string[6] list[] = 2;
}

message node [host] {
    i32 value = 1;
    node children[] = 2;
}

/// A nested message with a variable part, as the last field.
message chain {
    u8 tag = 1;
    node tree = 2;
}

message netnode {
    u16 v = 1;
    netnode next[] = 2;
}

message outer {
    point p = 1;
    chain c = 2;
}

message lambda {
    u8 from = 1;
    u8 encode = 2;
    u8 pass = 3;
    u8 from_ = 4;
}

message len {
    i16 x = 1;
}

message custom {
    u8 a = 1;
    bytes[4] raw = 2 [user(raw_to_tlv, raw_from_tlv, raw_length)];
    bytes[4] raws[2] = 3 [user(raws_to_tlv, raws_from_tlv, raws_length)];
}
