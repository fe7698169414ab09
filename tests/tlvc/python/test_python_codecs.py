# SPDX-License-Identifier: MIT
"""The Python modules of tlvc --python against the compiled C codecs of the
same schemas (layouts.tlv, parts.tlv).

    test_python_codecs.py --modules DIR --host-order ORDER -- DRIVER...

DRIVER (codec_driver.c, maybe behind an emulator) decodes each record it is
given with the C codecs and encodes the result again.  Checked: known bytes
for every layout; seeded values both ways (Python encodes, C decodes and
encodes the same bytes, Python decodes them to the same values); mutated
records decoded by both, strict and lenient, to the same status and the
same bytes again; the refusals, with the field path and offset.
"""
import argparse
import dataclasses
import math
import random
import struct
import subprocess
import sys
import unittest

STRICT, REPORT_UNKNOWN = 0x4, 0x2
STATUS = {0: "TLV_RC_OK", 48: "TLV_RC_ERROR", 72: "TLV_RC_TRUNCATED", 73: "TLV_RC_BAD_PARAM",
          74: "TLV_RC_ARRAY_FULL", 109: "TLV_RC_UNKNOWN_TYPE"}

ARGS = None
L = P = None  # the modules layouts_tlv and parts_tlv


def driver(requests):
    """[(message, flags, bytes)] -> [(decode status, encode status, bytes or None)]."""
    text = "".join(f"{m} {f} {b.hex()}\n" for m, f, b in requests)
    out = subprocess.run(ARGS.driver, input=text, capture_output=True, text=True, check=True).stdout
    answers = []
    for line in out.splitlines():
        rc, erc, hexed = line.split()
        answers.append((STATUS.get(int(rc), rc), None if erc == "-" else STATUS.get(int(erc), erc),
                        None if hexed == "-" else bytes.fromhex(hexed)))
    assert len(answers) == len(requests), out
    return answers


def python_decode(cls, data, flags):
    """What the module makes of `data`: (status, bytes encoded again or None)."""
    try:
        value = cls.decode(data, strict=bool(flags & STRICT), report_unknown=bool(flags & REPORT_UNKNOWN))
    except sys.modules[cls.__module__].DecodeError as e:  # each module has its own
        return e.status, None
    return "TLV_RC_OK", value.encode()


# ---- records by hand ----------------------------------------------------

def array(elements, network=True, count=None):
    """A TLV array of (type, value) elements."""
    order = ">" if network else ("<" if ARGS.host_order == "little" else ">")
    body = b"".join(struct.pack(order + "HH", t, len(v)) + v for t, v in elements)
    return struct.pack(order + "i", len(elements) if count is None else count) + body


def host(fmt, *values):
    return struct.pack(("<" if ARGS.host_order == "little" else ">") + fmt, *values)


# ---- seeded values ------------------------------------------------------

def random_value(rng, message, depth=0, flat=False):
    """A value of every field of a message (the module's descriptor says how
    each travels), fixed arrays full so that decoding gives it back; `flat`:
    without elements in variable arrays."""
    record = message.cls()
    for e in message.entries:
        if e.repeat == 0:
            setattr(record, e.attr, random_element(rng, e, depth, flat))
        elif e.repeat == 1:
            setattr(record, e.attr, [random_element(rng, e, depth, flat) for _ in range(e.capacity)])
        elif not flat:
            count = rng.randrange(4 if depth < 6 else 1) if e.trailing else rng.randrange(5)
            # Only the last element of a trailing array has elements of its own.
            setattr(record, e.attr, [random_element(rng, e, depth, e.trailing and k + 1 < count)
                                     for k in range(count)])
    return record


def random_scalar(rng, code):
    if code == "f":
        while True:
            v = struct.unpack("<f", rng.randbytes(4))[0]
            if not math.isnan(v):
                return v
    if code == "d":
        while True:
            v = struct.unpack("<d", rng.randbytes(8))[0]
            if not math.isnan(v):
                return v
    low, high = L._TLVC_RANGES[code]
    return rng.choice([low, high, 0, rng.randint(low, high), rng.randint(low, high)])


def random_element(rng, e, depth, flat=False):
    if e.kind == "scalar":
        return random_scalar(rng, e.code)
    if e.kind == "bytes":
        return rng.randbytes(e.size)
    if e.kind == "string":
        raw = bytes(rng.randrange(1, 256) for _ in range(rng.randrange(e.size)))
        return raw.decode("utf-8", "surrogateescape")
    if e.kind == "user":
        return rng.randbytes(4)
    if e.kind == "message":
        return random_value(rng, e.message, depth + 1, flat)
    group = e.cls()
    for _, attr, code, size in e.members:
        setattr(group, attr, random_scalar(rng, code) if code else rng.randbytes(size))
    return group


def descriptors():
    """The test messages: (name, class, descriptor)."""
    found = []
    for name, cls in list(L.MESSAGES.items()) + list(P.MESSAGES.items()):
        module = L if name in L.MESSAGES else P
        found.append((name, cls, getattr(module, "_tlvc_D_" + name)))
    return found


def mutations(rng, data):
    """Damaged and odd records made from a good one."""
    out = [data[:rng.randrange(len(data))], data + rng.randbytes(rng.randrange(1, 6)),
           data[:4] + rng.randbytes(len(data) - 4)]
    for _ in range(6):
        b = bytearray(data)
        for _ in range(rng.randrange(1, 4)):
            b[rng.randrange(len(b))] = rng.choice([0, 1, 2, 3, 4, 0xFF, rng.randrange(256)])
        out.append(bytes(b))
    count = struct.unpack(">I", data[:4])[0]
    elements, at = [], 4
    for _ in range(count):  # network-order arrays only: host ones keep their order
        if at + 4 > len(data):
            break
        t, n = struct.unpack(">HH", data[at:at + 4])
        elements.append((t, data[at + 4:at + 4 + n]))
        at += 4 + n
    if elements and at == len(data):
        k = rng.randrange(len(elements))
        out.append(array(elements + [elements[k]]))                    # received twice
        out.append(array(elements[:k] + [(rng.choice([0, 77, 65535]), rng.randbytes(3))] + elements[k:]))
        t, v = elements[k]
        out.append(array(elements[:k] + [(t, v + b"\0\1")] + elements[k + 1:]))  # longer
        out.append(array(elements[:k] + [(t, v[:-1])] + elements[k + 1:]))     # shorter
        out.append(array(elements, count=len(elements) - 1))
        out.append(array(elements, count=len(elements) + 1))
    return [m for m in out if m]


class KnownBytes(unittest.TestCase):
    """Values and the bytes they travel as, for each layout: what both the
    module and the C codecs must give and take."""

    def cases(self):
        little = ARGS.host_order == "little"
        cases = [
            (L.scalars(a=0x81, b=-2, c=0x1234, d=-3, e=0x01020304, f=-5, g=0x0102030405060708, h=-6,
                       i=1.5, j=-0.25),
             array([(1, b"\x81"), (2, b"\xfe"), (3, b"\x12\x34"), (4, b"\xff\xfd"), (5, b"\1\2\3\4"),
                    (6, struct.pack(">i", -5)), (7, bytes(range(1, 9))), (8, struct.pack(">q", -6)),
                    (9, struct.pack(">f", 1.5)), (10, struct.pack(">d", -0.25))])),
            (L.hscalars(a=1, c=0x1234, f=-7, g=0x0102030405060708, h=9, i=2.0, j=3.0, d=-2),
             array([(1, b"\1"), (3, host("H", 0x1234)), (6, host("i", -7)), (7, bytes(range(1, 9))),
                    (8, host("q", 9)), (9, host("f", 2.0)), (10, struct.pack(">d", 3.0)),
                    (11, b"\xff\xfe")], network=False)),
            (L.blocks(mac=b"\xaa" * 6, ip4=b"\x0a\0\0\1", ip6=bytes(16), name="näme", empty="",
                      tags=["a", "bc", ""], pairs=[b"\1\2", b"\3\4"], one=b"\x7f"),
             array([(1, b"\xaa" * 6), (2, b"\x0a\0\0\1"), (3, bytes(16)), (4, "näme".encode()), (5, b""),
                    (6, b"a"), (6, b"bc"), (6, b""), (7, b"\1\2"), (7, b"\3\4"), (8, b"\x7f")])),
            # A network group converts its scalar members; a byte block
            # travels as it is.
            (L.groups(tag=5, g=L.groups_g(x=0x0102, raw=b"\1\2\3", y=9, z=-1),
                      h=L.groups_h(m=7, two=b"\5\6", d=1.0)),
             array([(1, b"\5"),
                    (2, b"\1\2" + b"\1\2\3" + b"\x09" + b"\xff" * 8),
                    (3, host("I", 7) + b"\5\6" + host("d", 1.0))], network=False)),
            (L.arrays(fixed=[1, 2, 3], pts=[P.point(1, -1), P.point(2, 2)], hp=P.hpoint(3, 4, 0.5), vals=[1.0]),
             array([(1, b"\0\1"), (1, b"\0\2"), (1, b"\0\3"),
                    (2, array([(1, b"\0\1"), (2, b"\xff\xff\xff\xff")])),
                    (2, array([(1, b"\0\2"), (2, b"\0\0\0\2")])),
                    (3, array([(1, host("H", 3)), (2, struct.pack(">q", 4)), (3, host("f", 0.5))],
                              network=False)),
                    (4, struct.pack(">f", 1.0))])),
            (L.chain(tag=1, tree=L.node(1, [L.node(2), L.node(3, [L.node(4)])])),
             array([(1, b"\1"), (2, array([
                 (1, host("i", 1)),
                 (2, array([(1, host("i", 2))], network=False)),
                 (2, array([(1, host("i", 3)), (2, array([(1, host("i", 4))], network=False))],
                           network=False))], network=False))])),
            (L.lambda_(from_=1, encode_=2, pass_=3, from__=4), array([(1, b"\1"), (2, b"\2"), (3, b"\3"), (4, b"\4")])),
            (L.len_(x=-1), array([(1, b"\xff\xff")])),
            (L.words(tag=1, list=["ab", ""]), array([(1, b"\1"), (2, b"ab"), (2, b"")])),
            (L.custom(a=1, raw=b"abcd", raws=[b"efgh", b"ijkl"]),
             array([(1, b"\1"), (2, b"abcd"), (3, b"efgh"), (3, b"ijkl")])),
        ]
        return cases

    def test_both_ways(self):
        cases = self.cases()
        schema_name = {cls: name for name, cls, _ in descriptors()}
        names = [schema_name[type(value)] for value, _ in cases]
        answers = driver([(n, STRICT, wire) for n, (_, wire) in zip(names, cases)])
        for (value, wire), answer in zip(cases, answers):
            with self.subTest(type(value).__name__):
                self.assertEqual(value.encode().hex(), wire.hex())
                self.assertEqual(type(value).decode(wire), value)
                self.assertEqual(answer, ("TLV_RC_OK", "TLV_RC_OK", wire))

    def test_fixed_arrays_send_what_they_hold(self):
        # As a C structure's count member says: one element of three is one
        # TLV (2 bytes of value), and decoding gives that one back.
        one, three = L.arrays(fixed=[7]).encode(), L.arrays(fixed=[7, 0, 0]).encode()
        self.assertEqual(len(three) - len(one), 2 * (4 + 2))
        self.assertEqual(L.arrays.decode(one).fixed, [7])
        self.assertEqual(L.arrays.decode(three).fixed, [7, 0, 0])
        self.assertEqual(driver([("arrays", STRICT, one)]), [("TLV_RC_OK", "TLV_RC_OK", one)])


class SeededValues(unittest.TestCase):
    def test_python_and_c_give_the_same_bytes(self):
        rng = random.Random(27)
        requests, values = [], []
        for _ in range(150):
            for name, cls, d in descriptors():
                value = random_value(rng, d)
                values.append(value)
                requests.append((name, STRICT, value.encode()))
        for (name, _, wire), value, answer in zip(requests, values, driver(requests)):
            with self.subTest(name=name, value=value):
                self.assertEqual(answer, ("TLV_RC_OK", "TLV_RC_OK", wire))
                back = type(value).decode(answer[2])
                self.assertEqual(back, value)
                self.assertEqual(back.encode(), answer[2])
                self.assertEqual(type(value).decode(answer[2], strict=False), value)


class Mutations(unittest.TestCase):
    def test_damaged_records_get_the_c_status_and_bytes(self):
        rng = random.Random(5)
        requests = []
        for _ in range(40):
            for name, cls, d in descriptors():
                if name == "custom":  # the C callbacks decide what these store
                    continue
                for data in mutations(rng, random_value(rng, d).encode()):
                    for flags in (0, STRICT, REPORT_UNKNOWN, STRICT | REPORT_UNKNOWN):
                        requests.append((name, flags, data))
        classes = {name: cls for name, cls, _ in descriptors()}
        differ = []
        for (name, flags, data), (rc, erc, wire) in zip(requests, driver(requests)):
            status, again = python_decode(classes[name], data, flags)
            if rc == "TLV_RC_UNKNOWN_TYPE":
                erc = wire = None  # the module raises; C gives the structure too
            c = (rc, wire if erc == "TLV_RC_OK" else None)
            if (status, again) != c:
                differ.append(f"{name} flags {flags} {data.hex()}: C {c[0]} {c[1] and c[1].hex()}, Python {status} {again and again.hex()}")
        self.assertEqual("\n".join(differ[:10]), "")
        self.assertGreater(len(requests), 5000)


class Refusals(unittest.TestCase):
    """What strict decoding refuses (and lenient decoding, where it does),
    with the path and offset the module names."""

    def test_table(self):
        node_tree = array([(1, host("i", 1)),
                           (2, array([(1, host("i", 2)), (2, array([(1, host("i", 3))], network=False))],
                                     network=False)),
                           (2, array([(1, host("i", 4))], network=False))], network=False)
        deep = array([(1, b"\0\0")])
        for _ in range(65):
            deep = array([(1, b"\0\0"), (2, deep)])
        cases = [
            # message, record, flags, status, path, offset
            ("scalars", b"\0\0\0", 0, "TLV_RC_TRUNCATED", "scalars", 0),
            ("scalars", array([])[:4] + b"\0", 0, "TLV_RC_OK", None, None),  # bytes past the count
            ("scalars", array([], count=1) + b"\0\1", 0, "TLV_RC_TRUNCATED", "scalars", 4),
            ("scalars", array([(3, b"\1\2")])[:-1], 0, "TLV_RC_TRUNCATED", "scalars.c", 4),
            ("scalars", array([(1, b"\1")], count=2), STRICT, "TLV_RC_TRUNCATED", "scalars", 9),
            ("scalars", array([], count=-1), 0, "TLV_RC_BAD_PARAM", "scalars", 0),
            ("scalars", array([(3, b"\0\1\0\2")]), STRICT, "TLV_RC_ERROR", "scalars.c", 4),
            ("scalars", array([(3, b"\0\1\0\2")]), 0, "TLV_RC_OK", None, None),
            ("scalars", array([(1, b"\1"), (1, b"\2")]), STRICT, "TLV_RC_ERROR", "scalars.a", 9),
            ("scalars", array([(1, b"\1"), (1, b"\2")]), 0, "TLV_RC_OK", None, None),
            ("scalars", array([(99, b"")]), STRICT, "TLV_RC_OK", None, None),
            ("scalars", array([(99, b""), (1, b"\1")]), REPORT_UNKNOWN, "TLV_RC_UNKNOWN_TYPE", "scalars", 4),
            ("blocks", array([(4, b"12345678")]), STRICT, "TLV_RC_ERROR", "blocks.name", 4),
            ("blocks", array([(4, b"12345678")]), 0, "TLV_RC_OK", None, None),
            ("blocks", array([(4, b"ab\0c")]), STRICT, "TLV_RC_ERROR", "blocks.name", 4),
            ("blocks", array([(5, b"x")]), STRICT, "TLV_RC_ERROR", "blocks.empty", 4),
            ("blocks", array([(1, b"12345")]), STRICT, "TLV_RC_ERROR", "blocks.mac", 4),
            ("blocks", array([(6, b"a")] * 4), 0, "TLV_RC_ARRAY_FULL", "blocks.tags", 19),
            ("blocks", array([(7, b"a")]), STRICT, "TLV_RC_ERROR", "blocks.pairs", 4),
            ("groups", array([(2, bytes(18))], network=False), STRICT, "TLV_RC_ERROR", "groups.g", 4),
            ("groups", array([(2, bytes(3))], network=False), 0, "TLV_RC_OK", None, None),
            ("arrays", array([(2, array([(2, b"\0\0\0\0")], count=2))]), 0, "TLV_RC_TRUNCATED", "arrays.pts[0]", 20),
            ("arrays", array([(3, b"\0\0")]), 0, "TLV_RC_TRUNCATED", "arrays.hp", 8),
            ("arrays", array([(3, array([(9, b"")], network=False))]), REPORT_UNKNOWN,
             "TLV_RC_UNKNOWN_TYPE", "arrays.hp", 12),
            ("arrays", array([(2, array([(1, b"\0\0\0")]))]), STRICT, "TLV_RC_ERROR", "arrays.pts[0].x", 12),
            ("node", node_tree, 0, "TLV_RC_ERROR", "node.children[1]", 44),
            ("netnode", deep, 0, "TLV_RC_ERROR", "netnode" + ".next[0]" * 65, 14 * 65),
        ]
        answers = driver([(m, f, b) for m, b, f, *_ in cases])
        for (message, data, flags, status, path, offset), answer in zip(cases, answers):
            with self.subTest(message=message, data=data.hex(), flags=flags):
                self.assertEqual(answer[0], status)
                cls = dict((n, c) for n, c, _ in descriptors())[message]
                try:
                    cls.decode(data, strict=bool(flags & STRICT), report_unknown=bool(flags & REPORT_UNKNOWN))
                except L.DecodeError as e:
                    self.assertEqual((e.status, e.path, e.offset), (status, path, offset), str(e))
                else:
                    self.assertEqual(status, "TLV_RC_OK")

    def test_lenient_stores(self):
        # A 4-byte value into a u16 field: converted as 32 bits, then the
        # field's two bytes of it, as the C decoder stores it.
        c = L.scalars.decode(array([(3, b"\0\1\0\2")]), strict=False).c
        self.assertEqual(c, 2 if ARGS.host_order == "little" else 1)
        self.assertEqual(L.blocks.decode(array([(4, b"12345678")]), strict=False).name, "1234567")
        self.assertEqual(L.scalars.decode(array([(1, b"\1"), (1, b"\2")]), strict=False).a, 2)

    def test_lenient_values_received_again(self):
        # A nested value received again is decoded over the first, and a
        # shorter value keeps the rest of what the C field held.
        def tree(*elements):
            return array(list(elements), network=False)
        first = array([(1, b"\1"), (2, tree((1, host("i", 0x11223344)), (2, tree((1, host("i", 0x55667788))))))])
        second = array([(2, tree((2, tree((1, host("H", 0x9999))))))])
        group = bytes(range(1, 20))
        cases = [("outer", array([(2, first), (2, second)])),
                 ("groups", array([(2, group), (2, b"\xaa\xbb\xcc"), (3, group[:14]), (3, b"\xdd" * 5)], network=False))]
        classes = {name: cls for name, cls, _ in descriptors()}
        for (name, data), (rc, erc, wire) in zip(cases, driver([(n, 0, d) for n, d in cases])):
            with self.subTest(name):
                self.assertEqual((rc, erc), ("TLV_RC_OK", "TLV_RC_OK"))
                self.assertEqual(python_decode(classes[name], data, 0), (rc, wire))

    def test_encode_refusals(self):
        chain = L.netnode()
        for _ in range(65):
            chain = L.netnode(next=[chain])
        big = L.outer(c=L.chain(tree=L.node(children=[L.node(i) for i in range(5000)])))
        cases = [
            (L.scalars(a=256), "scalars.a", "TLV_RC_BAD_PARAM"),
            (L.scalars(b=-129), "scalars.b", "TLV_RC_BAD_PARAM"),
            (L.scalars(i=1e300), "scalars.i", "TLV_RC_BAD_PARAM"),
            (L.scalars(c="1"), "scalars.c", "TLV_RC_BAD_PARAM"),
            (L.blocks(mac=b"12345"), "blocks.mac", "TLV_RC_BAD_PARAM"),
            (L.blocks(name="123456789"), "blocks.name", "TLV_RC_BAD_PARAM"),
            (L.blocks(name="a\0b"), "blocks.name", "TLV_RC_BAD_PARAM"),
            (L.blocks(tags=["a"] * 4), "blocks.tags", "TLV_RC_ERROR"),  # a count above 3
            (L.arrays(pts=[L.scalars()]), "arrays.pts[0]", "TLV_RC_BAD_PARAM"),
            (L.node(children=[L.node(children=[L.node()]), L.node()]), "node.children[0]", "TLV_RC_ERROR"),
            (chain, "netnode" + ".next[0]" * 65, "TLV_RC_ERROR"),
            (big, "outer.c.tree", "TLV_RC_ERROR"),
        ]
        for value, path, status in cases:
            with self.subTest(path=path):
                with self.assertRaises(L.EncodeError) as caught:
                    value.encode()
                self.assertEqual((caught.exception.path, caught.exception.status), (path, status))


class Modules(unittest.TestCase):
    def test_python_names(self):
        # Python keywords, the methods and the builtins get an "_".
        self.assertEqual([f.name for f in dataclasses.fields(L.lambda_)], ["from_", "encode_", "pass_", "from__"])
        self.assertEqual(L.MESSAGES["len"], L.len_)
        self.assertEqual(L.words(list=["a"]).list, ["a"])

    def test_fuzz_schemas_import_and_round_trip(self):
        import differential_tlv as d
        import shapes_tlv as s
        r = d.record(id=1, where=s.point(2, 3), flags=d.record_flags(1, 2, 3), blob=b"12345678", items=[4, 5])
        self.assertEqual(d.record.decode(r.encode()), d.record.decode(d.record.decode(r.encode()).encode()))
        self.assertEqual(d.wrapper.decode(d.wrapper(tree=d.node(1, [d.node(2)])).encode()).tree.children[0].value, 2)


def main():
    global ARGS, L, P
    parser = argparse.ArgumentParser()
    parser.add_argument("--modules", required=True)
    parser.add_argument("--host-order", choices=("little", "big"), required=True)
    parser.add_argument("driver", nargs="+")
    ARGS, rest = parser.parse_known_args()
    sys.path.insert(0, ARGS.modules)
    import layouts_tlv
    import parts_tlv
    L, P = layouts_tlv, parts_tlv
    # The [host] order of the driver's machine.
    layouts_tlv.HOST_BYTEORDER = parts_tlv.HOST_BYTEORDER = ARGS.host_order
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)


if __name__ == "__main__":
    main()
