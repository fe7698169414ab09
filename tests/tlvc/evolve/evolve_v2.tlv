// SPDX-License-Identifier: MIT
// Version 2 of the records of evolve_v1.tlv.

message spot { i32 x = 1; i32 y = 2; }

message added { u32 id = 1; string[8] name = 2; u16 port = 3; spot at = 4; }

message removed { reserved 2; u32 id = 1; u8 tail = 3; }

message renamed { i16 closing = 3; u8 depth = 4 [host]; u32 ident = 1; group both = 2 { u8 first; u16 second; } }

message single { u16 value[1] = 1; }

message nested { spot at = 1; spot trail[] = 2; }

message longer_name { string[16] name = 1; }

message longer_list { u16 list[3] = 1; }

message more_values { u16 value[2] = 1; }
