// SPDX-License-Identifier: MIT
// Nested messages and a variable array of them, for --records and dotted
// --find paths.
message endpoint { bytes[4] addr = 1; u16 port = 2; }
message hop { bytes[4] address = 1; u8 ttl = 2; }
message flow {
    u32 id = 1;
    endpoint src = 2;
    endpoint dst = 3;
    group span = 4 { u32 first; u32 last; }
    hop hops[] = 5;
}
