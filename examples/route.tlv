// SPDX-License-Identifier: MIT
// The route of examples/tlv_route_demo.c: tlvc writes its structure, its
// table and its codecs (route.tlv.h, route.tlv.c).

/// One hop of a route.  The rest of the route follows it in memory, and
/// travels as a nested array of the same kind.
message hop {
    u32 address = 1;
    u16 cost = 2;
    /// The hop after this one (0 or 1 of them: a chain).
    hop next[] = 4;
}
