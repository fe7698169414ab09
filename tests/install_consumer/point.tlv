// SPDX-License-Identifier: MIT
/// A consumer's own schema, compiled by the installed tlvc.
message point {
    u16 x = 1;
    string[8] label = 2;
    i32 path[] = 3;
}
