// SPDX-License-Identifier: MIT
// The Lua that every generated dissector ends with: the walk over a
// record's TLV arrays by the site tables written before it, the marks on
// damaged records (expert infos, never a Lua error: every read is checked
// against the bytes present first); then, after the reading of frames,
// the dissector and its registration on the ports.
#include "wireshark.hpp"

namespace tlv::tlvc {

namespace {

// Walks a record's bytes and builds Wireshark's tree from them. dissect_array reads the four-byte
// count, then each element's 16-bit type and length, and hands known types to dissect_entry, which
// calls back for nested messages; the forward `local dissect_array` makes that cycle possible.
// Length covers the value alone: in big-endian 00 00 00 01 00 05 00 02 AA BB the element starts at
// 4, and the next position is 4 + 4 + 2 = 10, the end. An unknown type is marked and stepped over;
// a length past the end stops the walk of that array.
const char kRuntime[] = R"lua(-- ---- the walk (the same in every dissector tlvc writes) ----

-- The nesting levels the library's codecs accept below the record.
local MAX_NESTING = 64

proto.prefs.host_big_endian = Pref.bool("Host is big-endian", false,
    "Byte order of the [host] messages and fields: the order of the machine that wrote them")

local raw = {
    count = field(ProtoField.uint32(RESERVED .. ".count", "count", base.DEC, nil, nil,
        "The number of elements an array's count word announces")),
    element = field(ProtoField.none(RESERVED .. ".element", "element", "An element shown as it travels")),
    type = field(ProtoField.uint16(RESERVED .. ".type", "type", base.DEC)),
    length = field(ProtoField.uint16(RESERVED .. ".length", "length", base.DEC)),
    value = field(ProtoField.bytes(RESERVED .. ".value", "value")),
    trailing = field(ProtoField.bytes(RESERVED .. ".trailing", "trailing bytes", base.NONE,
        "Bytes after the last element an array's count announces")),
    -- records in frames (FRAMED)
    frame = field(ProtoField.none(RESERVED .. ".frame", "frame", "The frame's header before the record")),
    sync = field(ProtoField.uint32(RESERVED .. ".frame.sync", "sync word", base.HEX)),
    frame_length = field(ProtoField.uint32(RESERVED .. ".frame.length", "record length", base.DEC)),
    header_check = field(ProtoField.uint32(RESERVED .. ".frame.header_check", "header check", base.HEX, nil, nil,
        "CRC-32C of the sync word and the length")),
    frame_check = field(ProtoField.uint32(RESERVED .. ".frame.check", "frame check", base.HEX, nil, nil,
        "CRC-32C of the 12 bytes before it and the record")),
    skipped = field(ProtoField.bytes(RESERVED .. ".skipped", "skipped bytes", base.NONE,
        "Bytes that begin no valid frame, up to the next sync word")),
}

local function expert_field(name, text, group, severity)
    return ProtoExpert.new(RESERVED .. "." .. name, text, group, severity)
end

local E = {
    truncated = expert_field("truncated", "Truncated", expert.group.MALFORMED, expert.severity.ERROR),
    wrong_length = expert_field("wrong_length", "Wrong length", expert.group.MALFORMED, expert.severity.ERROR),
    bad_count = expert_field("bad_count", "Negative count", expert.group.MALFORMED, expert.severity.ERROR),
    too_deep = expert_field("too_deep", "Nested too deep", expert.group.MALFORMED, expert.severity.ERROR),
    array_full = expert_field("array_full", "More elements than the array holds", expert.group.MALFORMED,
        expert.severity.ERROR),
    bad_string = expert_field("bad_string", "String the field cannot hold", expert.group.MALFORMED,
        expert.severity.ERROR),
    trailing = expert_field("trailing_bytes", "Trailing bytes", expert.group.MALFORMED, expert.severity.WARN),
    twice = expert_field("repeated", "Field received again", expert.group.PROTOCOL, expert.severity.WARN),
    tree = expert_field("tree", "Element with elements of its own before another", expert.group.MALFORMED,
        expert.severity.ERROR),
    unknown = expert_field("unknown_type", "Unknown type", expert.group.UNDECODED, expert.severity.NOTE),
    bad_frame = expert_field("bad_frame", "Damaged frame", expert.group.MALFORMED, expert.severity.ERROR),
}

proto.fields = F
proto.experts = {E.truncated, E.wrong_length, E.bad_count, E.too_deep, E.array_full, E.bad_string,
    E.trailing, E.twice, E.tree, E.unknown, E.bad_frame}

local function host_big()
    return proto.prefs.host_big_endian
end

local function number(range, big)
    if big then return range:uint() end
    return range:le_uint()
end

-- A scalar's value: `shape` has kind "int" or "float", size, signed.
local function scalar(shape, range, big)
    if shape.kind == "float" then
        if big then return range:float() end
        return range:le_float()
    end
    if shape.size == 8 then
        if shape.signed then
            if big then return range:int64() end
            return range:le_int64()
        end
        if big then return range:uint64() end
        return range:le_uint64()
    end
    if shape.signed then
        if big then return range:int() end
        return range:le_int()
    end
    return number(range, big)
end

local function colon_hex(raw)
    return (raw:gsub(".", function(c) return string.format("%02x:", c:byte()) end):gsub(":$", ""))
end

local function dotted(raw)
    return string.format("%d.%d.%d.%d", raw:byte(1, 4))
end

-- An IPv6 address as Wireshark writes it: the first longest run of two or
-- more zero groups as "::", an IPv4 address inside ::/96 or ::ffff:0/96
-- dotted.
local function ipv6_text(raw)
    local groups = {}
    for i = 1, 16, 2 do groups[#groups + 1] = string.format("%x", raw:byte(i) * 256 + raw:byte(i + 1)) end
    local best, best_len, run, run_len = 0, 0, 0, 0
    for i = 1, 8 do
        if groups[i] == "0" then
            if run_len == 0 then run = i end
            run_len = run_len + 1
            if run_len > best_len then best, best_len = run, run_len end
        else
            run_len = 0
        end
    end
    if best_len < 2 then return table.concat(groups, ":") end
    if best == 1 and (best_len == 6 or (best_len == 5 and groups[6] == "ffff")) then
        return "::" .. (best_len == 5 and "ffff:" or "") .. dotted(raw:sub(13, 16))
    end
    return table.concat(groups, ":", 1, best - 1) .. "::" .. table.concat(groups, ":", best + best_len, 8)
end

-- A value as the label of an array element shows it.
local function shown(shape, value)
    if shape.kind == "float" then return string.format("%.9g", value) end
    if shape.display == "ipv4" then return dotted(value) end
    if shape.display == "ipv6" then return ipv6_text(value) end
    if shape.kind == "bytes" or shape.kind == "user" then return colon_hex(value) end
    if shape.display == "hex" then
        if shape.size == 8 then return "0x" .. value:tohex(16) end
        return string.format("0x%0" .. 2 * shape.size .. "x", value)
    end
    return tostring(value)
end

-- The element at `pos` with its header fields, as it travels.
local function add_raw(tree, tvb, pos, type, length, avail, label)
    local item = tree:add(raw.element, tvb(pos, math.min(4 + length, avail)))
    item:set_text(label)
    item:add(raw.type, tvb(pos, 2), type)
    item:add(raw.length, tvb(pos + 2, 2), length)
    if avail > 4 then item:add(raw.value, tvb(pos + 4, math.min(length, avail - 4))) end
    return item
end

local dissect_array

-- Printable ASCII as it is, other bytes as \xNN.
local function escaped(text)
    return (text:gsub("[^\32-\126]", function(c) return string.format("\\x%02x", c:byte()) end))
end

-- A scalar, bytes, string or user-defined value of `entry`: `length`
-- bytes at `at` (a scalar's are its size).
local function add_value(tree, entry, range, tvb, at, length, label)
    if entry.kind == "string" then
        -- Wireshark reads it as UTF-8 (a sequence that is not shows as U+FFFD)
        local item = tree:add_packet_field(entry.field, range, ENC_UTF_8)
        if label then item:set_text(label .. ": \"" .. escaped(range:raw()) .. "\"") end
        return item
    end
    local value = ""
    local item
    if entry.kind == "bytes" and entry.display then
        -- an address of its field's size, read by Wireshark as it travels
        value = range:raw()
        item = tree:add(entry.field, range)
    elseif entry.kind == "bytes" or entry.kind == "user" then
        if length > 0 then value = range:raw() end
        item = tree:add(entry.field, range, value)
    else
        value = scalar(entry, range, entry.net or host_big())
        item = tree:add(entry.field, range, value)
    end
    if label then item:set_text(label .. ": " .. shown(entry, value)) end
    return item
end

local function add_group(tree, entry, tvb, at, length, range)
    local item = tree:add(entry.field, range)
    if length ~= entry.length then
        item:add_proto_expert_info(E.wrong_length, string.format(
            "%s: %d bytes, its members take %d", entry.name, length, entry.length))
    end
    local big = entry.net or host_big()
    for _, member in ipairs(entry.members) do
        if member.size > length then break end
        local r = tvb(at, member.size)
        if member.kind == "bytes" and member.display then
            item:add(member.field, r)
        elseif member.kind == "bytes" then
            local value = r:raw()
            -- a network-order group carries a 2-, 4- or 8-byte block as a scalar
            if entry.net and not host_big() and (member.size == 2 or member.size == 4 or member.size == 8) then
                value = value:reverse()
            end
            item:add(member.field, r, value)
        else
            item:add(member.field, r, scalar(member, r, big))
        end
        at = at + member.size
        length = length - member.size
    end
    return item
end

local function check_value(item, entry, tvb, at, length)
    if entry.kind == "int" or entry.kind == "float" or entry.kind == "bytes" then
        if length ~= entry.size then
            item:add_proto_expert_info(E.wrong_length, string.format(
                "%s: %d bytes, the field takes %d", entry.name, length, entry.size))
        end
    elseif entry.kind == "string" then
        if length >= entry.size then
            item:add_proto_expert_info(E.bad_string, string.format(
                "%s: %d bytes, the field holds %d and its NUL", entry.name, length, entry.size - 1))
        elseif length > 0 and tvb(at, length):raw():find("\0", 1, true) then
            item:add_proto_expert_info(E.bad_string, entry.name .. ": a NUL inside the string")
        end
    end
end

-- One element of a known type: `seen` counts the elements of each type of
-- this array so far.  Returns its item and, for a message, whether the
-- message has elements of its own (see dissect_array).
local function dissect_entry(tvb, pos, length, tree, entry, level, seen, type)
    local k = seen[type] or 0
    seen[type] = k + 1
    local label
    if entry.rep ~= "one" then label = entry.name .. "[" .. k .. "]" end
    local at = pos + 4
    local range = tvb(at, length)
    local item, grew
    if entry.kind == "message" then
        item = tree:add(entry.field, range)
        item:set_text((label or entry.name) .. " (" .. entry.message .. ")")
        if level + 1 > MAX_NESTING then
            item:add_proto_expert_info(E.too_deep, string.format(
                "%s: nested deeper than %d levels", entry.name, MAX_NESTING))
        else
            grew = dissect_array(tvb, at, at + length, item, entry.site, level + 1)
        end
    elseif entry.kind == "group" then
        item = add_group(tree, entry, tvb, at, length, range)
    elseif (entry.kind == "int" or entry.kind == "float" or entry.display) and length ~= entry.size then
        item = add_raw(tree, tvb, pos, type, length, 4 + length,
            string.format("%s: %d bytes, the field takes %d", label or entry.name, length, entry.size))
        check_value(item, entry, tvb, at, length)
    else
        item = add_value(tree, entry, range, tvb, at, length, label)
        check_value(item, entry, tvb, at, length)
    end
    if entry.rep == "one" and k > 0 then
        item:add_proto_expert_info(E.twice, entry.name ..
            " received again: decoding keeps the last, strict decoding refuses the record")
    elseif entry.rep == "fixed" and k >= entry.capacity then
        item:add_proto_expert_info(E.array_full, string.format(
            "%s: element %d of an array of %d", entry.name, k, entry.capacity))
    end
    return item, grew
end

-- The TLV array in [start, stop) of `site`'s message, into `tree`.
-- Returns whether the message has elements of its own: elements of a
-- variable array, in it or in a message it holds.  A decoded message's
-- own elements lie after it in memory, so an element of a variable array
-- of messages that has some must be the array's last (else the next
-- element would lie where they do): decoding refuses other trees.
dissect_array = function(tvb, start, stop, tree, site, level)
    local big = site.net or host_big()
    local avail = stop - start
    if avail < 4 then
        local where = tree
        if avail > 0 then where = tree:add(raw.trailing, tvb(start, avail)) end
        where:add_proto_expert_info(E.truncated, string.format(
            "%s: %d bytes, too short for the count word", site.message, avail))
        return
    end
    local count = number(tvb(start, 4), big)
    local count_item = tree:add(raw.count, tvb(start, 4), count)
    if count >= 0x80000000 then
        count_item:add_proto_expert_info(E.bad_count, string.format("count %d is negative", count - 0x100000000))
        return
    end
    local pos = start + 4
    local seen = {}
    local grew = false
    local grown = {}  -- by type: the element of a variable array of messages that grew, and its label
    for i = 1, count do
        if pos + 4 > stop then
            local where = count_item
            if pos < stop then where = tree:add(raw.trailing, tvb(pos, stop - pos)) end
            where:add_proto_expert_info(E.truncated, string.format(
                "%s: %d elements counted, %d present", site.message, count, i - 1))
            return
        end
        local type = number(tvb(pos, 2), big)
        local length = number(tvb(pos + 2, 2), big)
        if pos + 4 + length > stop then
            local item = add_raw(tree, tvb, pos, type, length, stop - pos,
                string.format("element of type %d: truncated", type))
            item:add_proto_expert_info(E.truncated, string.format(
                "type %d: %d value bytes, %d present", type, length, stop - pos - 4))
            return
        end
        local entry = site.by_type[type]
        if entry then
            local item, nested = dissect_entry(tvb, pos, length, tree, entry, level, seen, type)
            local before = grown[type]
            if before then
                before.item:add_proto_expert_info(E.tree, before.label ..
                    " has elements of its own and is not the last element: decoding refuses the record")
                grown[type] = nil
            end
            grew = grew or nested or entry.rep == "variable"
            if nested and entry.rep == "variable" then
                grown[type] = {item = item, label = entry.name .. "[" .. seen[type] - 1 .. "]"}
            end
        else
            local item = add_raw(tree, tvb, pos, type, length, 4 + length,
                string.format("unknown element: type %d, length %d", type, length))
            item:add_proto_expert_info(E.unknown, string.format("%s has no field of type %d", site.message, type))
        end
        pos = pos + 4 + length
    end
    if pos < stop then
        local item = tree:add(raw.trailing, tvb(pos, stop - pos))
        item:add_proto_expert_info(E.trailing, string.format(
            "%d bytes after the %d elements counted", stop - pos, count))
    end
    return grew
end

)lua";

// Finds where each record ends, then calls dissect_array on it. With big-endian 00 00 00 01 00 05
// 00 02 AA, the element would end at 4 + 4 + 2 = 10 but only 9 bytes are present, so record_length
// gives nil and the dissector asks for one more segment from this record's offset. When no
// reassembly is possible, the rest is walked as it is and marked truncated. A negative count says
// nothing about where the next record starts, so it takes all remaining bytes. A datagram is
// walked whole, which lets bytes after its record show up as trailing.
const char kDissector[] = R"lua(-- The length of the record at `offset`: nil when its end lies past the
-- bytes present, the rest of the bytes when its count is negative.
local function record_length(tvb, offset)
    local avail = tvb:len() - offset
    if avail < 4 then return nil end
    local big = S[1].net or host_big()
    local count = number(tvb(offset, 4), big)
    if count >= 0x80000000 then return avail end
    local pos = 4
    for _ = 1, count do
        if pos + 4 > avail then return nil end
        pos = pos + 4 + number(tvb(offset + pos + 2, 2), big)
        if pos > avail then return nil end
    end
    return pos
end

-- One record per datagram; on a stream, records back to back (or in
-- frames, FRAMED), and a record cut by the segment's end waits for the
-- next segment (when TCP reassembles for its dissectors).
local PT_TCP = 2

function proto.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = PROTOCOL:upper()
    if pinfo.port_type ~= PT_TCP and pinfo.can_desegment == 0 then
        dissect_array(tvb, 0, tvb:len(), tree:add(proto, tvb()), S[1], 0)
        pinfo.cols.info = S[1].message .. " record"
        return tvb:len()
    end
    if FRAMED then return dissect_frames(tvb, pinfo, tree) end
    local offset, records = 0, 0
    while offset < tvb:len() do
        local length = record_length(tvb, offset)
        if length == nil and pinfo.can_desegment > 0 then
            pinfo.desegment_offset = offset
            pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
            return tvb:len()
        end
        length = length or tvb:len() - offset
        local item = tree:add(proto, tvb(offset, length))
        dissect_array(tvb, offset, offset + length, item, S[1], 0)
        offset = offset + length
        records = records + 1
    end
    pinfo.cols.info = string.format("%s: %d record%s", S[1].message, records, records == 1 and "" or "s")
    return tvb:len()
end

for _, port in ipairs(UDP_PORTS) do DissectorTable.get("udp.port"):add(port, proto) end
for _, port in ipairs(TCP_PORTS) do DissectorTable.get("tcp.port"):add(port, proto) end
DissectorTable.get("udp.port"):add_for_decode_as(proto)
DissectorTable.get("tcp.port"):add_for_decode_as(proto)
)lua";

}  // namespace

// The text is handed out as it stands, with nothing filled in, so `proto`, `field`, `RESERVED` and
// `F` must be defined by the Lua written before it. The order inside matters too: the `raw` fields
// are made through `field` before `proto.fields = F` hands the table over. Being a C++ raw string,
// it passes backslashes on untouched, and escapes such as "\32-\126" are read by Lua. The root is
// walked at level 0; a message that would be at level 65 is marked and not entered.
const char *wireshark_runtime() { return kRuntime; }

// This part must share one Lua chunk with wireshark_runtime() and come after it, because it uses
// that text's locals `number`, `host_big` and `dissect_array`. It also needs `S`, whose first
// entry is the root's site, `PROTOCOL`, `FRAMED`, `UDP_PORTS` and `TCP_PORTS`, and
// `dissect_frames` when `FRAMED` is true. The stream loop moves forward on each pass: a known
// record length is at least the 4 bytes of its count, and otherwise the rest of the bytes, which
// is not empty there, is taken.
const char *wireshark_dissector() { return kDissector; }

}  // namespace tlv::tlvc
