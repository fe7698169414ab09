// SPDX-License-Identifier: MIT
// A golden schema: its output is kept in expected/, so that a change of
// the generator shows as a change of generated code.  Its C names start
// with geo_, its C++ bindings are in namespace geo.
package geo;

/// A place on the earth, as a receiver reports it.
message position {
    i32 lat = 1;
    i32 lon = 2;
    /// How good the fix is.
    group fix = 3 { u8 quality; u8 satellites; }
    u16 zone = 4 [host];
}
