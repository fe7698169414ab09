// SPDX-License-Identifier: MIT
// The Lua of a dissector that reads the records on TCP inside the frames
// of <tlv/frame.h> (tlvc --framed): each frame checked as the library's
// reader checks it, a damaged one marked and skipped to the next sync word
// whose header is valid, a frame cut by the segment's end left for the
// next segment.  The same in every dissector; unused unless FRAMED.
#include "wireshark.hpp"

namespace tlv::tlvc {

namespace {

// Holds the Lua text that splits a TCP segment into frames and passes the record in each to
// dissect_array. dissect_frames loops over the segment: frame_at classifies the bytes at the
// offset, then add_frame shows a good frame or next_sync finds where to resume after a damaged
// one. Both move the offset forward, so the loop ends. For a record of 20 bytes a frame takes 36;
// if 30 are there, frame_at asks for 6 more, and the loop stops for reassembly when can_desegment
// allows it. The raw string leaves Lua's decimal escapes intact: \248\167\198\155 is F8 A7 C6 9B.
const char kFrames[] = R"lua(-- ---- records in frames (FRAMED) ----
-- A frame: the sync word F8 A7 C6 9B, the record's length L, the CRC-32C
-- of those 8 bytes, the CRC-32C of the 12 bytes before it and of the
-- record, then the L bytes of the record; numbers in network order.

local bits = bit32 or bit
local band, bxor, rshift = bits.band, bits.bxor, bits.rshift

local FRAME_SYNC = "\248\167\198\155"
local FRAME_HEADER = 16
local FRAME_LARGEST = 0x7FFFFFEF

-- A result of the bit operations as a number 0 to 2^32 - 1 (Lua BitOp's
-- are signed).
local function u32(x)
    if x < 0 then return x + 4294967296 end
    return x
end

local CRC32C_TABLE = {}
for n = 0, 255 do
    local c = n
    for _ = 1, 8 do
        if band(c, 1) ~= 0 then c = bxor(rshift(c, 1), 0x82F63B78) else c = rshift(c, 1) end
    end
    CRC32C_TABLE[n] = c
end

-- The CRC-32C of the bytes of `text`, continuing from `crc` (0 to begin).
local function crc32c(crc, text)
    local c = bxor(crc, 0xFFFFFFFF)
    for i = 1, #text do
        c = bxor(rshift(c, 8), CRC32C_TABLE[band(bxor(c, text:byte(i)), 0xFF)])
    end
    return u32(bxor(c, 0xFFFFFFFF))
end

local function header_valid(tvb, offset)
    return crc32c(0, tvb(offset, 8):raw()) == tvb(offset + 8, 4):uint()
end

-- What the bytes at `offset` hold: "frame" and its size; "more" and the
-- bytes still needed; or "damaged" and why.
local function frame_at(tvb, offset)
    local avail = tvb:len() - offset
    local head = math.min(avail, 4)
    if tvb(offset, head):raw() ~= FRAME_SYNC:sub(1, head) then return "damaged", "no frame begins here" end
    if avail < FRAME_HEADER then return "more", FRAME_HEADER - avail end
    if not header_valid(tvb, offset) then
        return "damaged", string.format("header check failed (the header says 0x%08x, its CRC-32C is 0x%08x)",
            tvb(offset + 8, 4):uint(), crc32c(0, tvb(offset, 8):raw()))
    end
    local length = tvb(offset + 4, 4):uint()
    if length > FRAME_LARGEST then
        return "damaged", string.format("a record length of %d, above the largest a frame carries", length)
    end
    if avail < FRAME_HEADER + length then return "more", FRAME_HEADER + length - avail end
    local crc = crc32c(0, tvb(offset, 12):raw())
    if length > 0 then crc = crc32c(crc, tvb(offset + FRAME_HEADER, length):raw()) end
    local says = tvb(offset + 12, 4):uint()
    if crc ~= says then
        return "damaged", string.format("frame check failed (the frame says 0x%08x, its CRC-32C is 0x%08x)",
            says, crc)
    end
    return "frame", FRAME_HEADER + length
end

-- Where the search for a frame goes on after damaged bytes at `offset`:
-- the next sync word, from the byte after `offset`, whose header is valid
-- or not all there yet (or a beginning of a sync word at the end).
local function next_sync(tvb, offset)
    local stop = tvb:len()
    local text = tvb(offset, stop - offset):raw()
    local from = 2
    while true do
        local at = text:find(FRAME_SYNC, from, true)
        if at == nil then break end
        local pos = offset + at - 1
        if pos + FRAME_HEADER > stop or header_valid(tvb, pos) then return pos end
        from = at + 1
    end
    for tail = 3, 1, -1 do
        if #text - tail >= 1 and text:sub(-tail) == FRAME_SYNC:sub(1, tail) then return stop - tail end
    end
    return stop
end

-- A valid frame: its header, then its record.
local function add_frame(tvb, offset, size, tree)
    local item = tree:add(proto, tvb(offset, size))
    local header = item:add(raw.frame, tvb(offset, FRAME_HEADER))
    header:add(raw.sync, tvb(offset, 4))
    header:add(raw.frame_length, tvb(offset + 4, 4))
    header:add(raw.header_check, tvb(offset + 8, 4))
    header:add(raw.frame_check, tvb(offset + 12, 4))
    dissect_array(tvb, offset + FRAME_HEADER, offset + size, item, S[1], 0)
end

local function add_skipped(tvb, offset, stop, why, tree)
    local item = tree:add(proto, tvb(offset, stop - offset))
    local skipped = item:add(raw.skipped, tvb(offset, stop - offset))
    skipped:add_proto_expert_info(E.bad_frame, string.format("%s: %d bytes skipped to the next sync word",
        why, stop - offset))
end

local function dissect_frames(tvb, pinfo, tree)
    local offset, records, damaged = 0, 0, 0
    while offset < tvb:len() do
        local what, n = frame_at(tvb, offset)
        if what == "more" and pinfo.can_desegment > 0 then
            pinfo.desegment_offset = offset
            pinfo.desegment_len = n
            break
        end
        if what == "frame" then
            add_frame(tvb, offset, n, tree)
            offset = offset + n
            records = records + 1
        elseif what == "more" then
            local item = tree:add(proto, tvb(offset))
            item:add(raw.skipped, tvb(offset)):add_proto_expert_info(E.truncated, string.format(
                "a frame cut short: %d more bytes needed", n))
            offset = tvb:len()
            damaged = damaged + 1
        else
            local stop = next_sync(tvb, offset)
            add_skipped(tvb, offset, stop, n, tree)
            offset = stop
            damaged = damaged + 1
        end
    end
    pinfo.cols.info = string.format("%s: %d record%s%s", S[1].message, records, records == 1 and "" or "s",
        damaged > 0 and string.format(", %d damaged", damaged) or "")
    return tvb:len()
end

)lua";

}  // namespace

// Returns static text, which the caller must not free. Its place in the generated file matters
// because a Lua local is visible only to the text after its declaration: these functions use proto
// and S from the start of the file, and also raw, E and dissect_array, so they must come after
// those. dissect_frames is itself a local, so only text placed after this part can call it. The
// largest length the Lua accepts, 0x7FFFFFEF, plus the 16-byte header is 0x7FFFFFFF, so the size
// of a whole frame still fits a signed 32-bit number.
const char *wireshark_frames() { return kFrames; }

}  // namespace tlv::tlvc
