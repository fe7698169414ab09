// SPDX-License-Identifier: MIT
// The benchmark message (codec_tlv.c declares its table by hand) as a
// schema: the same TLVs, for the compiled codecs' rows.

message compiled_position {
    i32 latitude = 1;
    i32 longitude = 2;
    i32 altitude = 3;
    u16 zone = 4;
}

message compiled_report {
    u16 version = 1;
    u16 flags = 2;
    u32 sequence = 3;
    u32 session = 4;
    u64 timestamp = 5;
    u64 object_id = 6;
    i32 temperature = 7;
    i32 pressure = 8;
    u32 source_addr = 9;
    u32 dest_addr = 10;
    u16 source_port = 11;
    u16 dest_port = 12;
    group status = 13 { u8 priority; u8 qos; u32 mask; }
    u32 counters[8] = 14;
    compiled_position where = 15;
    bytes[64] blob = 16;
    u32 checksum = 17;
    u8 kind = 18;
    u16 samples[] = 19;
}
