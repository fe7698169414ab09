// SPDX-License-Identifier: MIT
// The records the dissector tests capture: every kind of field, both byte
// orders, a recursive structure for the nesting limit, and values shown as
// addresses and hexadecimal numbers.

/// One end of a flow.
message endpoint {
    bytes[4] addr = 1;
    u16 port = 2;
}

/// A flow between two endpoints, in network order.
message flow {
    endpoint src = 1;
    endpoint dst = 2;
    u8 proto = 3;
    i8 tos = 4;
    u16 vlan = 5 [host];
    i16 delta = 6;
    u32 packets = 7;
    i32 offset = 8;
    u64 octets = 9;
    i64 drift = 10;
    f32 loss = 11;
    f64 jitter = 12;
    bytes[16] addr6 = 13;
    /// A "quoted" name \ with a backslash.
    string[12] name = 14;
    u16 marks[3] = 15;
    endpoint hops[2] = 16;
    /// Three members in one TLV.
    group tag = 17 { u8 kind; u32 id; bytes[3] key; }
    bytes[6] cookie = 18 [user(cookie_to_tlv, cookie_from_tlv, cookie_length)];
    string[6] labels[2] = 19;
    u32 samples[] = 20;
}

/// The same kinds in host order.
message sample [host] {
    u16 port = 1;
    i32 level = 2;
    u64 total = 3 [network];
    f64 ratio = 4;
    group pair = 5 { u16 a; bytes[2] b; }
    endpoint peer = 6;
}

/// A chain of nodes, down to the nesting limit.
message node [host] {
    i32 value = 1;
    node next[] = 2;
}

/// Addresses and numbers as the schema asks them shown.
message station {
    bytes[4] v4 = 1 [display(ipv4)];
    bytes[16] v6 = 2 [display(ipv6)];
    bytes[6] mac = 3 [display(ether)];
    u8 flags = 4 [display(hex)];
    u16 code = 5 [host, display(hex)];
    u32 id = 6 [display(hex)];
    u64 key = 7 [display(hex)];
    bytes[4] plain = 8;
    bytes[4] route[2] = 9 [display(ipv4)];
    bytes[16] peers[2] = 10 [display(ipv6)];
    u32 ids[2] = 11 [display(hex)];
    u64 keys[2] = 12 [display(hex)];
    group port = 13 { bytes[6] mac [display(ether)]; bytes[16] ip [display(ipv6)]; u16 number [display(hex)]; }
    group pair = 14 [host] { bytes[4] a [display(ipv4)]; u32 b [display(hex)]; }
}
