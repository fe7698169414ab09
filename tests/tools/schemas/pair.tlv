// SPDX-License-Identifier: MIT
// Two messages, neither holding the other: no default message.
message left { u8 x = 1; }
message right { u8 y = 1; }
