# SPDX-License-Identifier: MIT
# ---- the codec core, the same in every module tlvc writes ----------------

HOST_BYTEORDER = _tlvc_sys.byteorder
"""The byte order of [host] messages and fields: the order of the machine
running Python.  Set it to "big" or "little" to read or write the records of
a peer of the other order (every record this module codes from then on)."""

MAX_NESTING = 64
"""The deepest nesting accepted: arrays nested this many levels below the
record's own (level 0), as the C codecs (TLVU_MAX_NESTING)."""

MAX_VALUE = 65531
"""The longest value a 16-bit TLV carries."""


class DecodeError(ValueError):
    """A record that decoding refuses.

    path is the field, as "route.corners[2].x" (the message name alone for
    the array itself), offset the byte offset, in the bytes given, of the
    element's TLV header (of the count word for the array itself), reason
    says what is wrong and status is the status the C decoders return for
    the same bytes ("TLV_RC_TRUNCATED", "TLV_RC_ERROR", ...)."""

    def __init__(self, path, offset, reason, status):
        super().__init__(f"{path}: offset {offset}: {reason} ({status})")
        self.path = path
        self.offset = offset
        self.reason = reason
        self.status = status


class EncodeError(ValueError):
    """A value that cannot be encoded: path is the field, reason says why and
    status is what the C encoders return in the same case ("TLV_RC_ERROR"
    for a value longer than a TLV carries, a tree or nesting too deep;
    "TLV_RC_BAD_PARAM" for a value the C structure cannot hold)."""

    def __init__(self, path, reason, status="TLV_RC_BAD_PARAM"):
        super().__init__(f"{path}: {reason} ({status})")
        self.path = path
        self.reason = reason
        self.status = status


_TLVC_ONE, _TLVC_FIXED, _TLVC_VARIABLE = 0, 1, 2

_TLVC_RANGES = {
    "B": (0, 0xFF), "b": (-0x80, 0x7F), "H": (0, 0xFFFF), "h": (-0x8000, 0x7FFF),
    "I": (0, 0xFFFFFFFF), "i": (-0x80000000, 0x7FFFFFFF),
    "Q": (0, 0xFFFFFFFFFFFFFFFF), "q": (-0x8000000000000000, 0x7FFFFFFFFFFFFFFF),
}

_TLVC_TYPE_NAMES = {"B": "u8", "b": "i8", "H": "u16", "h": "i16", "I": "u32", "i": "i32",
                    "Q": "u64", "q": "i64", "f": "f32", "d": "f64"}


def _tlvc_zeros(size):
    return bytes(size)


def _tlvc_host():
    return "<" if HOST_BYTEORDER == "little" else ">"


def _tlvc_prefix(network):
    return ">" if network else _tlvc_host()


def _tlvc_swap(memory):
    """A 2-, 4- or 8-byte value between host and network order (the C
    codecs' conversion, which leaves other sizes alone)."""
    if HOST_BYTEORDER == "little" and len(memory) in (2, 4, 8):
        return memory[::-1]
    return memory


class _tlvc_Entry:
    """One field of a message (a group: its whole TLV), as it travels."""

    __slots__ = ("name", "attr", "type", "kind", "repeat", "capacity", "code", "size",
                 "swap", "message", "members", "cls")

    def __init__(self, name, attr, type_, kind, repeat, capacity, code, size, swap,
                 message=None, members=(), cls=None):
        self.name = name          # the schema's name, for paths
        self.attr = attr          # the Python attribute
        self.type = type_         # the TLV type
        self.kind = kind          # "scalar", "bytes", "string", "user", "message", "group"
        self.repeat = repeat      # _TLVC_ONE, _TLVC_FIXED, _TLVC_VARIABLE
        self.capacity = capacity  # a fixed array's elements
        self.code = code          # a scalar's struct code
        self.size = size          # bytes of one value (a string's room, a group's total)
        self.swap = swap          # the value travels in network order
        self.message = message    # the nested message's descriptor
        self.members = members    # a group's (name, attr, code, size), code "" for bytes
        self.cls = cls            # a group's class

    @property
    def trailing(self):
        return self.kind == "message" and self.repeat == _TLVC_VARIABLE

    def default(self):
        if self.kind == "scalar":
            return 0.0 if self.code in "fd" else 0
        if self.kind == "bytes":
            return bytes(self.size)
        if self.kind == "string":
            return ""
        if self.kind == "user":
            return b""
        if self.kind == "message":
            return self.message.cls()
        return self.cls()


class _tlvc_Message:
    """A message: its class, the byte order of its arrays and its fields."""

    def __init__(self, name, cls, network):
        self.name = name
        self.cls = cls
        self.network = network
        self.entries = ()
        self.by_type = {}
        self.special = False

    def define(self, entries):
        self.entries = entries
        self.by_type = {e.type: e for e in entries}
        # The size pass looks at the TLVs of these: they make the C
        # structure grow, or hold arrays that may.
        self.special = any(e.repeat == _TLVC_VARIABLE or e.kind == "message" for e in entries)


# ---- memory: the C field's bytes, for the C decoders' partial stores ----

def _tlvc_to_memory(code, value):
    if code == "":
        return bytes(value)
    if code == "f" and value != value:
        # A NaN keeps its payload (struct would make a signalling one quiet).
        bits = _tlvc_struct.unpack("<Q", _tlvc_struct.pack("<d", value))[0]
        payload = (bits >> 29) & 0x7FFFFF
        return _tlvc_struct.pack(_tlvc_host() + "I", (bits >> 63) << 31 | 0x7F800000 | (payload or 0x400000))
    return _tlvc_struct.pack(_tlvc_host() + code, value)


def _tlvc_from_memory(code, memory):
    if code == "":
        return bytes(memory)
    if code == "f":
        bits = _tlvc_struct.unpack(_tlvc_host() + "I", memory)[0]
        if bits & 0x7F800000 == 0x7F800000 and bits & 0x7FFFFF:  # a NaN, as the same double
            double = (bits >> 31) << 63 | 0x7FF << 52 | (bits & 0x7FFFFF) << 29
            return _tlvc_struct.unpack("<d", _tlvc_struct.pack("<Q", double))[0]
    return _tlvc_struct.unpack(_tlvc_host() + code, memory)[0]


def _tlvc_store(old, size, value, convert):
    """The C field's bytes after storing a value of any length into it: one
    of the field's own length whole (converted); else, a 2-, 4- or 8-byte
    value converted by its own length, the smaller of the two lengths
    copied and the field's other bytes left as they were."""
    length = len(value)
    if length == size:
        return _tlvc_swap(value) if convert else value
    source = _tlvc_swap(value) if convert and length in (2, 4, 8) else value
    if size < length:
        return source[:size]
    return source + old[length:]


# ---- encoding ------------------------------------------------------------

def _tlvc_scalar_bytes(code, value, path):
    if code in "fd":
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise EncodeError(path, f"{value!r} is not a number for {_TLVC_TYPE_NAMES[code]}")
        try:
            return _tlvc_to_memory(code, float(value))
        except (OverflowError, _tlvc_struct.error) as e:
            raise EncodeError(path, f"{value!r} does not fit {_TLVC_TYPE_NAMES[code]}: {e}") from None
    low, high = _TLVC_RANGES[code]
    if not isinstance(value, int) or not low <= value <= high:
        raise EncodeError(path, f"{value!r} is not a {_TLVC_TYPE_NAMES[code]} ({low} to {high})")
    return _tlvc_to_memory(code, value)


def _tlvc_block(value, size, path):
    if not isinstance(value, (bytes, bytearray, memoryview)) or len(value) != size:
        raise EncodeError(path, f"{value!r} is not bytes[{size}] (exactly {size} bytes)")
    return bytes(value)


def _tlvc_string(value, room, path):
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    if not isinstance(value, (bytes, bytearray)):
        raise EncodeError(path, f"{value!r} is not a string")
    if b"\0" in value:
        raise EncodeError(path, "a string holds no NUL byte")
    if len(value) > room:
        raise EncodeError(path, f"{len(value)} bytes do not fit string[{room}]")
    return bytes(value)


def _tlvc_grows(message, record, level):
    """Whether a structure has elements of its own: a variable array with
    elements, here or in a nested structure."""
    if level > MAX_NESTING:
        return False
    for e in message.entries:
        value = getattr(record, e.attr)
        if e.repeat == _TLVC_VARIABLE and len(value) > 0:
            return True
        if e.kind == "message" and e.repeat == _TLVC_ONE and _tlvc_grows(e.message, value, level + 1):
            return True
    return False


def _tlvc_value(e, value, level, path):
    """The value bytes of one element of entry e."""
    if e.kind == "scalar":
        memory = _tlvc_scalar_bytes(e.code, value, path)
        return _tlvc_swap(memory) if e.swap else memory
    if e.kind == "bytes":
        return _tlvc_block(value, e.size, path)
    if e.kind == "string":
        return _tlvc_string(value, e.size, path)
    if e.kind == "user":
        if not isinstance(value, (bytes, bytearray, memoryview)):
            raise EncodeError(path, f"{value!r} is not bytes (the value of a user-defined field)")
        return bytes(value)
    if e.kind == "message":
        if not isinstance(value, e.message.cls):
            raise EncodeError(path, f"{value!r} is not a {e.message.name}")
        return _tlvc_encode_level(e.message, value, level + 1, path)
    if not isinstance(value, e.cls):
        raise EncodeError(path, f"{value!r} is not a {e.cls.__name__}")
    parts = []
    for name, attr, code, size in e.members:
        member = getattr(value, attr)
        mpath = path + "." + name
        memory = _tlvc_block(member, size, mpath) if code == "" else _tlvc_scalar_bytes(code, member, mpath)
        parts.append(_tlvc_swap(memory) if e.swap else memory)
    return b"".join(parts)


def _tlvc_encode_level(message, record, level, path):
    if level > MAX_NESTING:
        raise EncodeError(path, f"nested deeper than {MAX_NESTING} levels", "TLV_RC_ERROR")
    prefix = _tlvc_prefix(message.network)
    parts = []
    for e in message.entries:
        value = getattr(record, e.attr)
        fpath = path + "." + e.name
        if e.repeat == _TLVC_ONE:
            elements = [(fpath, value)]
        else:
            if not isinstance(value, (list, tuple)):
                raise EncodeError(fpath, f"{value!r} is not a list")
            items = list(value)
            # A fixed array sends the elements it holds, at most its
            # capacity: the C encoders refuse a larger count member.
            if e.repeat == _TLVC_FIXED and len(items) > e.capacity:
                raise EncodeError(fpath, f"{len(items)} elements, more than {e.capacity}",
                                  "TLV_RC_ERROR")
            for k in range(len(items) - 1 if e.trailing else 0):
                if _tlvc_grows(e.message, items[k], level + 1):
                    raise EncodeError(f"{fpath}[{k}]", "an element with elements of its own is "
                                      "not the last of its array (a tree)", "TLV_RC_ERROR")
            elements = [(f"{fpath}[{k}]", item) for k, item in enumerate(items)]
        for epath, item in elements:
            body = _tlvc_value(e, item, level, epath)
            if len(body) > MAX_VALUE:
                raise EncodeError(epath, f"a value of {len(body)} bytes, longer than {MAX_VALUE}",
                                  "TLV_RC_ERROR")
            parts.append(_tlvc_struct.pack(prefix + "HH", e.type, len(body)))
            parts.append(body)
    return _tlvc_struct.pack(prefix + "I", len(parts) // 2) + b"".join(parts)


def _tlvc_encode(message, record):
    if not isinstance(record, message.cls):
        raise EncodeError(message.name, f"{record!r} is not a {message.name}")
    return _tlvc_encode_level(message, record, 0, message.name)


# ---- decoding ------------------------------------------------------------

class _tlvc_Call:
    __slots__ = ("data", "strict", "report_unknown", "unknown")

    def __init__(self, data, strict, report_unknown):
        self.data = data
        self.strict = strict
        self.report_unknown = report_unknown
        self.unknown = None  # (path, offset, what) of the first unmapped type


def _tlvc_truncated(path, offset, what):
    return DecodeError(path, offset, what, "TLV_RC_TRUNCATED")


def _tlvc_count(call, message, start, end, path):
    if end - start < 4:
        raise _tlvc_truncated(path, start, f"{end - start} bytes, no room for the count word")
    return _tlvc_struct.unpack_from(_tlvc_prefix(message.network) + "i", call.data, start)[0]


class _tlvc_Walk:
    """The elements of one array, as far as its bytes reach."""

    def __init__(self, call, message, start, end, count, path):
        self.call, self.message, self.end, self.path = call, message, end, path
        self.header = _tlvc_prefix(message.network) + "HH"
        self.next, self.left = start + 4, count

    def __iter__(self):
        return self

    def __next__(self):
        """(offset of the header, type, offset of the value, end of the value)."""
        if self.left <= 0:
            raise StopIteration
        self.left -= 1
        at = self.next
        if at + 4 > self.end:
            raise _tlvc_truncated(self.path, at, "an element's header runs past the end")
        type_, length = _tlvc_struct.unpack_from(self.header, self.call.data, at)
        self.next = at + 4 + length
        if self.next > self.end:
            e = self.message.by_type.get(type_)
            path = self.path + "." + e.name if e is not None else self.path
            raise _tlvc_truncated(path, at, f"a value of {length} bytes runs past the end")
        return at, type_, at + 4, self.next


def _tlvc_size_pass(call, message, start, end, level, path):
    """What the C decoders check before they store anything: the nesting
    limit and trees (raised: they fail the whole decode wherever they are),
    and the walk (returned: an error in a nested array surfaces only when
    that array is decoded).  Returns (error or None, whether the structure
    grows past its size)."""
    if level > MAX_NESTING:
        raise DecodeError(path, start, f"nested deeper than {MAX_NESTING} levels", "TLV_RC_ERROR")
    grows = grown = False
    seen = {}
    try:
        count = _tlvc_count(call, message, start, end, path)
        for at, type_, value, value_end in _tlvc_Walk(call, message, start, end, count, path):
            e = message.by_type.get(type_) if message.special else None
            if e is None or not (e.repeat == _TLVC_VARIABLE or e.kind == "message"):
                continue
            k = seen.get(type_, 0)
            seen[type_] = k + 1
            epath = f"{path}.{e.name}" + (f"[{k}]" if e.repeat != _TLVC_ONE else "")
            if e.trailing and grown:
                raise DecodeError(epath, at, "follows an element with elements of its own "
                                  "(a tree)", "TLV_RC_ERROR")
            if e.repeat == _TLVC_VARIABLE:
                grows = True
            if e.kind == "message":
                error, inner = _tlvc_size_pass(call, e.message, value, value_end, level + 1, epath)
                if error is None and inner:
                    grows = True
                    grown = grown or e.trailing
    except DecodeError as error:
        if error.status != "TLV_RC_TRUNCATED":
            raise
        return error, grows
    return None, grows


def _tlvc_strict_check(e, value, at, path):
    length = len(value)
    if e.kind in ("scalar", "bytes", "group") and length != e.size:
        raise DecodeError(path, at, f"a value of {length} bytes, not {e.size}", "TLV_RC_ERROR")
    if e.kind == "string":
        if length >= e.size:
            raise DecodeError(path, at, f"a string of {length} bytes does not fit string[{e.size}] "
                              "with its NUL", "TLV_RC_ERROR")
        if b"\0" in value:
            raise DecodeError(path, at, "a string holds a NUL byte", "TLV_RC_ERROR")


def _tlvc_store_group(e, group, value):
    """A group's value into its members, as far as it reaches."""
    remaining = min(len(value), e.size)
    start = 0
    for _, attr, code, size in e.members:
        if remaining > 0:
            old = _tlvc_to_memory(code, getattr(group, attr)) if code else getattr(group, attr)
            taken = min(size, remaining)
            memory = value[start:start + taken] + old[taken:]
            setattr(group, attr, _tlvc_from_memory(code, _tlvc_swap(memory) if e.swap else memory))
        start += size
        remaining -= size
    return group


def _tlvc_element(call, e, old, value, value_start, value_end, level, path):
    """An element's new value; `old` is what its C memory held."""
    if e.kind in ("scalar", "bytes"):
        code = e.code if e.kind == "scalar" else ""
        memory = _tlvc_store(_tlvc_to_memory(code, old), e.size, value, e.swap)
        return _tlvc_from_memory(code, memory)
    if e.kind == "string":
        text = value[:e.size - 1].split(b"\0", 1)[0]
        return text.decode("utf-8", "surrogateescape")
    if e.kind == "user":
        return value
    if e.kind == "message":
        return _tlvc_decode_level(call, e.message, value_start, value_end, level + 1, path, old)
    return _tlvc_store_group(e, old, value)


def _tlvc_decode_level(call, message, start, end, level, path, record):
    """One array into `record` (a new one when None): values received
    again, or elements decoded into an earlier element's place, start from
    what the C structure holds there, so the C codecs' bytes follow."""
    if level > MAX_NESTING:
        raise DecodeError(path, start, f"nested deeper than {MAX_NESTING} levels", "TLV_RC_ERROR")
    count = _tlvc_count(call, message, start, end, path)
    if count < 0:
        raise DecodeError(path, start, f"a negative element count ({count})", "TLV_RC_BAD_PARAM")
    error, _ = _tlvc_size_pass(call, message, start, end, level, path)
    if error is not None:
        raise error
    if record is None:
        record = message.cls()
    arrays = {e.type: list(getattr(record, e.attr)) for e in message.entries if e.repeat != _TLVC_ONE}
    got = dict.fromkeys(arrays, 0)
    seen = set()
    data = call.data
    walk = _tlvc_Walk(call, message, start, end, count, path)
    for at, type_, value_start, value_end in walk:
        e = message.by_type.get(type_)
        if e is None:
            if call.report_unknown and call.unknown is None:
                call.unknown = (path, at, f"type {type_} is no field of {message.name}")
            continue
        value = data[value_start:value_end]
        epath = path + "." + e.name
        if call.strict:
            _tlvc_strict_check(e, value, at, epath)
        if e.repeat == _TLVC_ONE:
            if call.strict and type_ in seen:
                raise DecodeError(epath, at, "received twice", "TLV_RC_ERROR")
            seen.add(type_)
            new = _tlvc_element(call, e, getattr(record, e.attr), value, value_start, value_end,
                                level, epath)
            setattr(record, e.attr, new)
            continue
        k = got[type_]
        if e.repeat == _TLVC_FIXED and k >= e.capacity:
            raise DecodeError(epath, at, f"more than {e.capacity} elements", "TLV_RC_ARRAY_FULL")
        got[type_] = k + 1
        items = arrays[type_]
        old = items[k] if k < len(items) else e.default()
        new = _tlvc_element(call, e, old, value, value_start, value_end, level, f"{epath}[{k}]")
        if k < len(items):
            items[k] = new
        else:
            items.append(new)
    # Every array holds what arrived, as the C count members say.
    for e in message.entries:
        if e.repeat != _TLVC_ONE:
            setattr(record, e.attr, arrays[e.type][:got[e.type]])
    # Strictly, a nested value holds its elements and nothing more.
    if call.strict and level > 0 and walk.next != end:
        raise DecodeError(path, start, f"{end - walk.next} bytes after its elements",
                          "TLV_RC_ERROR")
    # Unmapped types end nothing: the whole array is decoded at every level,
    # and reported at the end.
    if level == 0 and call.unknown is not None:
        raise DecodeError(*call.unknown, "TLV_RC_UNKNOWN_TYPE")
    return record


def _tlvc_decode(message, data, strict, report_unknown):
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"{message.name}.decode() takes bytes, not {type(data).__name__}")
    data = bytes(data)
    call = _tlvc_Call(data, bool(strict), bool(report_unknown))
    return _tlvc_decode_level(call, message, 0, len(data), 0, message.name, None)
