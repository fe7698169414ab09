// SPDX-License-Identifier: MIT
// Imported by record.tlv.
message point { u16 x = 1; i32 y = 2; }
