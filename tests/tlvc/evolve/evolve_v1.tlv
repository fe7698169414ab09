// SPDX-License-Identifier: MIT
// Version 1 of the records that the evolution tests exchange with version 2
// (evolve_v2.tlv): each message makes one change.

message spot { i32 x = 1; }

/// Version 2 adds 'port' and 'at'.
message added { u32 id = 1; string[8] name = 2; }

/// Version 2 removes 'legacy' and reserves its number.
message removed { u32 id = 1; u32 legacy = 2; u8 tail = 3; }

/// Version 2 renames every field, group and member, moves them, and gives
/// a byte another byte order (which a byte does not have).
message renamed { u32 id = 1; group pair = 2 { u8 a; u16 b; } i16 last = 3; u8 level = 4; }

/// Version 2 makes 'value' an array of one element.
message single { u16 value = 1; }

/// Version 2 adds 'y' to spot, which travels here alone and in an array.
message nested { spot at = 1; spot trail[] = 2; }

/// Version 2 gives 'name' more room: old readers refuse or cut long names.
message longer_name { string[8] name = 1; }

/// Version 2 sends three elements: old readers take two.
message longer_list { u16 list[2] = 1; }

/// Version 2 makes 'value' an array of two: old readers take one.
message more_values { u16 value = 1; }
