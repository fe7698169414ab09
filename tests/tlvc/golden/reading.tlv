// SPDX-License-Identifier: MIT
// A golden schema beside position.tlv: an import, a string, a fixed array,
// a nested message and a variable array.
import "position.tlv";

/// One reading of a station.
message reading {
    u64 timestamp = 1;
    string[16] station = 2;  /// where it was taken
    position where = 3;
    u16 samples[4] = 5;
}

/// Readings after a first one, as deltas.
message series [host] {
    reading first = 1;
    i32 deltas[] = 2;
}
