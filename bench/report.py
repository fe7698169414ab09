#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the benchmark program's JSON output into bench/RESULTS.md and the
scaling plot bench/scaling.png.

    report.py --json x86_64=build/bench/results/x86_64.json \
              --json i386=build/bench/results/i386.json \
              [--skipped i386="reason"] [--note "text"]... --out bench

Every result is shown as a ratio to its limit (the hand-written loop, or
memcpy for the width conversion) and, where there is one, to the best peer.
Only the standard library is used; the plot needs gnuplot.
"""

import argparse
import datetime
import json
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys

TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

ARRAY_COUNTS = [16, 1024, 65536]
ARRAY_SIZES = [4, 64, 1500]
ARRAY_LIMITS = {
    "tlv16.net": "hand16.net",
    "tlv32.net": "hand32.net",
    "tlva16.net": "handa16.net",
    "tlva16.host": "handa16.host",
}
ARRAY_PEERS = {"tlva16.host": ["mnl.host"]}
# The C array functions take one exported call per element; their target is
# to stay as they are, with the per-call floor stated: the time per element
# over the hand loop, at N = 1024 and 4-byte values.
ARRAY_FLOOR_N = 1024
ARRAY_FLOOR_V = 4
ARRAY_TEXT = {
    "build": "N elements with values of V bytes appended with `tlv_array_append_tlv`, "
             "`tlv32_array_append_tlv` and `tlv_aligned_array_append_tlv` into a reused, "
             "pre-faulted buffer, against a hand loop that only stores the headers and copies "
             "the values, and (16-bit aligned, host order) `mnl_attr_put`.",
    "walk": "The same arrays walked with the get-next functions (type, length and value of "
            "every element summed), against the hand loop and `mnl_attr_for_each`.  "
            "bytes/s counts the array's bytes.",
}

# The C++ layer (tlv/tlv.hpp): its builders and views against the hand
# loops, its typed codec calls against the C calls they wrap.
CXX_ARRAY_LIMITS = {
    "cxx16.net": "hand16.net",
    "cxx32.net": "hand32.net",
    "cxxa16.net": "handa16.net",
    "cxxa16.host": "handa16.host",
    "cxxa32.net": "handa32.net",
}
CXX_ARRAY_TARGET = 1.1
# (direction, typed call, the C calls it wraps, the bare C call)
CXX_CODEC_PAIRS = [
    ("encode", "cxx.caller", "tlv.caller", "tlv.caller"),
    ("encode", "cxx.library", "tlv.library", "tlv.library"),
    ("decode", "cxx.caller", "tlv.caller.sized", "tlv.caller"),
    ("decode", "cxx.library", "tlv.library.sized", "tlv.library"),
]
CXX_CODEC_TARGET = 1.05
CXX_CODEC_TEXT = {
    "cxx.caller": "`tlv::table<T>` into caller memory",
    "cxx.library": "`tlv::table<T>` into a `tlv::buffer` / `tlv::owned<T>`",
    "tlv.caller.sized": "size query, capacity test, decode into caller memory",
    "tlv.library.sized": "size query, decode into library memory, `tlvu_free`",
}

CODEC_LIBRARY = ["tlv.caller", "tlv.library", "tlv.reentrant", "compiled.caller", "compiled.library"]
# The classic codec calls measured side by side against the library before
# the per-call decode counters: at most this much slower.
SIDE_BY_SIDE_ROWS = ["codec/encode/tlv.caller", "codec/encode/tlv.library",
                     "codec/decode/tlv.caller", "codec/decode/tlv.library"]
SIDE_BY_SIDE_TARGET = 1.05
CODEC_PEERS = ["nanopb", "protobufc"]
# Against protobuf-c: at most 1.0x its time, aiming at 0.5x.
CODEC_REFERENCE = "protobufc"
CODEC_TARGET = 1.0
CODEC_AIM = 0.5

# Decode per TLV against the table's size (1024 TLVs per call, types spread
# over the 16-bit range), and the field iterator per element on the same
# tables: the ratio to the 8-entry table.
TABLE_SIZES = [8, 257, 1024, 4096]
TABLE_TARGETS = {"decode": {257: 1.5, 1024: 1.5, 4096: 2.0},
                 "iterator": {257: 1.1, 1024: 1.1, 4096: 1.1}}
TABLE_TLVS = 1024

SCALE_KINDS = ["decode.fields", "decode.array", "get_field", "iterator"]
SCALE_ENTRIES = [8, 64, 256]
SCALE_TLVS = [16, 128, 1024, 8192, 65536]
# Growth exponent of the time between 1k and 64k TLVs: 1 is linear, 2 is
# quadratic.  Up to this much counts as linear (the per-TLV cost may grow
# by about 2.3x over 64x the work, for cache effects).
LINEAR_EXPONENT = 1.2

# A case whose repetitions vary more than this is counted as noisy.
NOISY_CV = 0.10

CONV_SIZES = [4, 60]
CONV_ENTRIES = [0, 64]
# The round trip of 4-byte values under a 64-entry table, against the
# hand-written converter.
CONV_TARGET = 1.5

NAMES = {
    "tlv16.net": "16-bit packed, network order",
    "tlv32.net": "32-bit packed, network order",
    "tlva16.net": "16-bit aligned, network order",
    "tlva16.host": "16-bit aligned, host order",
    "cxx16.net": "C++ 16-bit packed, network order",
    "cxx32.net": "C++ 32-bit packed, network order",
    "cxxa16.net": "C++ 16-bit aligned, network order",
    "cxxa16.host": "C++ 16-bit aligned, host order",
    "cxxa32.net": "C++ 32-bit aligned, network order",
    "tlv.caller": "libtlv, caller memory",
    "compiled.caller": "tlvc compiled, caller memory",
    "compiled.library": "tlvc compiled, library memory",
    "tlv.library": "libtlv, library memory",
    "tlv.reentrant": "libtlv, re-entrant strict decode with counts",
    "hand": "hand-written TLV codec (limit)",
    "nanopb": "nanopb",
    "protobufc": "protobuf-c",
}


# What bounds a target when it is missed, and what meeting it would need:
# printed under the targets table for every target that fails on some ABI
# (matched by the start of its label).
MISSED_NOTES = [
    ("tlvdump --check",
     "The check steps from element to element, and each step needs the length that the one "
     "before it read: a chain of dependent loads, now one load, a swap and two adds (about "
     "1.8 ns per element), with no prefetch after short values, whose loop mispredicted on "
     "nearly every step.  A second thread enters the mapped file's pages into the page table "
     "ahead of the check, so the check waits on no page fault; what is left is the chain "
     "itself on a capture of 0 to 31-byte elements (a step every 20 bytes) against cat's "
     "copy of the same bytes.  Going further would need an index of element offsets, which "
     "the wire format does not carry."),
    ("frame reader",
     "Each frame costs a few ns on top of the CRC of its bytes: the header check and the "
     "frame check's first four bytes, the tail of every record (a 16-bit and an 8-bit step "
     "after the 8-byte ones) and a loop whose trip count changes with every record.  The "
     "crc32 steps and the header's rules are inline so that no call is made per frame; "
     "against one loop over the whole stream, short records are where the fixed cost shows."),
    ("Encode, ",
     "Plain fields and plain array elements are appended in one loop with the append state "
     "in registers, scalars swapped straight into their place; nested values are built in "
     "place.  Every call to the support hooks stays as it is: a trace line through "
     "`tlvu_debug_print` for every array element, array entry and nested value (about 10 ns "
     "of the message, measured with them taken out), `tlvu_assert` for every encoding, and "
     "`tlvu_malloc` / `tlvu_free` for the packed group; with library memory also the size "
     "pass over the table, the allocation and the zero-fill.  What remains is reading the "
     "table entry by entry (kind, flags, offsets, address checks), which protobuf-c's "
     "descriptors do too.  Meeting 1.0x would need the group packed in place (one "
     "`tlvu_malloc` and `tlvu_free` fewer per group: a change of the hook calls that callers "
     "see, which this round keeps) and less work per entry than a table read at run time "
     "allows; 0.5x would need code generated per table."),
    ("Decode, ",
     "Decoding walks the array twice: the size pass first (the structure is allocated once "
     "at its final size, the byte limit is checked before anything is written, and `init_fn` "
     "receives the size), then the decode pass; the size pass is about a quarter of the time "
     "(profile).  It looks nothing up for a table without variable parts and otherwise "
     "compares each type with the few that can grow the structure; lookups are a slot per "
     "type number; fields of their own size are stored in place.  What remains is the "
     "second walk, a trace line through `tlvu_debug_print` for every TLV (about 25 ns of the "
     "message, measured with them taken out), and per TLV the entry's kind, the array slot "
     "(`cur_idx` in the table) and the address checks.  Meeting 1.0x would need one walk "
     "instead of two, which changes what callers see: a limit violation found after fields "
     "were stored, `init_fn` called before the size is known."),
    ("Decode per TLV, 4096",
     "The index is built for each call (nothing may be kept between calls or allocated): one "
     "pass over the table for its length and kinds, one to fill the slots, packed to 13 bits "
     "so that 4096 entries fit the 8 KiB of stack at a load of 0.8.  Each pass streams the "
     "whole table (4096 entries of 48 bytes on i386, 72 on x86-64) from the L2 cache, about "
     "as long together as decoding 1024 TLVs into an 8-entry table; the lookups then miss "
     "the L1 cache for every entry they read.  Meeting 2x would need an index that outlives "
     "the call (kept in the table or in memory the caller provides) or far more TLVs per "
     "call."),
    ("Decode per TLV, 1024",
     "As for 4096 entries: the per-call index build over 1024 entries is most of the "
     "difference; it is close to the bound."),
    ("Field iterator per element, ",
     "`tlvu_field_itr_init` finds the array's entry by a scan of the table, once per "
     "iteration (the array's entry is the table's last here): a pass over 4096 entries costs "
     "about as much as 150 elements, spread over the 1024 elements iterated; the steps "
     "themselves do not depend on the table.  The per-element cost of the 8-entry case "
     "dropped in this round (the walk's state stays in registers), so the same fixed cost "
     "weighs more in the ratio than before.  An index would cost a pass as well; only an "
     "index kept between calls would remove it."),
    ("Width conversion",
     "The required size must be known before the first byte is written (a caller buffer "
     "that is too short is refused untouched; a library buffer is allocated at exactly that "
     "size), so the conversion walks its input twice: once to size it and once to convert "
     "it.  Tables without user-defined or nested entries now take neither lookups nor "
     "appends: each element is rewritten straight into the output.  Each walk is a chain of "
     "dependent length reads, the same chain the hand-written converter walks once, so the "
     "bound is about 2x of it.  Meeting 1.5x would need the input's byte length from the "
     "caller (a new interface), or leave a short caller buffer written before refusing it."),
    ("C++ builder",
     "Each add tests the type, the length and the room left, writes the header, copies the "
     "value and stores the count word, so that the memory holds a complete array after "
     "every add; the hand loop tests nothing and stores the count once, at the end.  The "
     "misses are on x86-64 with 1500-byte values in the cache (16 and 1024 elements; at 16, "
     "about 10 ns an add, most of it glibc's memcpy), where 10% is three cycles or so.  Two costs "
     "add up there, measured one at a time with the other taken out: the count word stored "
     "on every add (an add with no tests at all but this store is still 1.1-1.25x; one more "
     "4-byte store to an unrelated line costs 5-12%), and the tests with the builder's "
     "state (the array's start, the room left, the count), which must live across the call "
     "to memcpy beside the loop's own values, so that with six registers that a call "
     "preserves three to five values are saved and read back around every copy (with the "
     "tests but the count stored only at the end: 1.1-1.35x).  Only an add with neither, "
     "no tests and no count until the end, came within 1.1x (1.05-1.09x): a builder that "
     "could write past its capacity or leave a stale count, which this one will not be.  "
     "With 65536 elements the copies wait for memory and the difference goes; i386 passes.  "
     "Also tried and measured no better: the tests joined into one branch, the small "
     "copies tested first, `rep movsb` for long copies (1.7x), the count stored before "
     "the copy, the count's low byte stored alone, one add per form of the 32-bit aligned "
     "layout, and the long copy and its bookkeeping in a function of their own that ends in "
     "the copy (the builder then lives in memory: up to 1.4x).  The 32-bit aligned layout's "
     "legacy form now costs a shift rather than a branch in every add."),
    ("C++ ",
     "A target of the C++ layer: see that layer's issue."),
    ("Compiled decode per TLV",
     "Past 64 items a message's single plain values are decoded through its table (the "
     "entry after the last one found tried first, else a binary search of an index by type): "
     "what grows with the fields is the structure, the array and the table the decode touches, "
     "which leave the first-level cache."),
    ("Compiled encode per TLV",
     "Past 64 items a message's single plain values are written by a loop over its table "
     "entries, where the 8-field message's values are stores of constants."),
    ("Compiled ",
     "the compiled codecs keep every rule of the engine that the differential targets check byte for byte.  The decode walks the TLV chain twice: once for the size and the limit (the structure is sized, and a truncated array refused, before anything is stored, as the engine does) and once to store; each walk is bound by the latency of the load of each length, on which the next element's address depends, where the hand codec walks once.  On i386 the store step also runs short of registers.  The library-memory rows add the allocation and its zero-filling."),
    ("encode/tlv.",
     "On this shared machine the pairs moved a great deal from run to run (1.02-1.12x for "
     "the caller-memory encode here; a process-level paired timing with farm-bench, a million "
     "encodes of this message pinned to one CPU, 11 pairs, gave a median of 1.06x).  The "
     "instruction count (valgrind --tool=callgrind, which does not depend on the machine's "
     "load) is 1.5% above the earlier library's: a test of the string flag on every plain "
     "value and the check for trees among the elements of a variable array of nested "
     "structures."),
    ("decode/tlv.",
     "On this shared machine the pairs moved a great deal from run to run (1.06-1.31x over "
     "the runs of this round; a process-level paired timing with farm-bench, a million decodes "
     "of this message pinned to one CPU, 11 pairs, gave a median of 1.05x after the counter "
     "space was aligned to a cache line, 1.16x before).  The instruction count (valgrind "
     "--tool=callgrind) is 4.7% above the earlier library's.  What the decode now pays for: "
     "each level counts the elements it places in words of its own on the caller's stack "
     "instead of the table's cur_idx (a lookup of the entry's word per array element), "
     "publishes its counts into the table when it ends (a pass over the counted entries), and "
     "its type index notes the counted entries; the size pass tests for trees.  Counting in "
     "the table is what made concurrent decodes corrupt memory and recursive lists lose "
     "elements, so the words stay."),
]


# ---- loading -------------------------------------------------------------------


class Result:
    def __init__(self, ns, bytes_per_second, items_per_second, counters, cv, error):
        self.ns = ns
        self.bytes_per_second = bytes_per_second
        self.items_per_second = items_per_second
        self.counters = counters
        self.cv = cv
        self.error = error


class Run:
    def __init__(self, abi, path):
        with open(path) as f:
            data = json.load(f)
        self.abi = abi
        self.context = data.get("context", {})
        self.results = {}
        medians, iterations, cvs, errors = {}, {}, {}, {}
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            if b.get("error_occurred"):
                errors[name] = b.get("error_message", "error")
                continue
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = b
                elif b.get("aggregate_name") == "cv":
                    cvs[name] = b.get("real_time")
            else:
                iterations.setdefault(name, []).append(b)
        for name in set(medians) | set(iterations) | set(errors):
            if name in errors:
                self.results[name] = Result(None, None, None, {}, None, errors[name])
                continue
            if name in iterations:
                # The fastest repetition: the one least disturbed by the
                # rest of the machine.
                runs = iterations[name]
                b = min(runs, key=lambda r: r["real_time"] * TIME_UNITS[r.get("time_unit", "ns")])
                ns = b["real_time"] * TIME_UNITS[b.get("time_unit", "ns")]
            else:
                b = medians[name]
                ns = b["real_time"] * TIME_UNITS[b.get("time_unit", "ns")]
            counters = {k: v for k, v in b.items() if isinstance(v, (int, float))}
            self.results[name] = Result(ns, b.get("bytes_per_second"),
                                        b.get("items_per_second"), counters,
                                        cvs.get(name), None)

    def ns(self, name):
        r = self.results.get(name)
        return r.ns if r is not None else None

    def get(self, name):
        return self.results.get(name)


# ---- formatting -----------------------------------------------------------------


def fmt_ns(ns):
    if ns is None:
        return "n/a"
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e4:
        return "%.1f µs" % (ns / 1e3)
    if ns >= 100:
        return "%.0f ns" % ns
    return "%.1f ns" % ns


def fmt_rate(value, unit):
    if value is None:
        return "n/a"
    for factor, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= factor:
            return "%.2f %s%s/s" % (value / factor, prefix, unit)
    return "%.0f %s/s" % (value, unit)


def ratio(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


def fmt_ratio(r):
    return "n/a" if r is None else "%.2f×" % r


def verdict(ok):
    if ok is None:
        return "n/a"
    return "pass" if ok else "**FAIL**"


def table(header, rows, numeric=True):
    out = ["| " + " | ".join(header) + " |",
           "|" + "|".join("---" if i == 0 or not numeric else "---:"
                          for i in range(len(header))) + "|"]
    for row in rows:
        out.append("| " + " | ".join(str(c) for c in row) + " |")
    return out


def exponent(t_small, t_large, n_small, n_large):
    if not t_small or not t_large:
        return None
    return math.log(t_large / t_small) / math.log(n_large / n_small)


# ---- machine ----------------------------------------------------------------------


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def memory():
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal"):
                    return "%.1f GiB" % (int(line.split()[1]) / 1024 / 1024)
    except OSError:
        pass
    return "unknown"


def command_output(args, cwd=None):
    try:
        return subprocess.run(args, cwd=cwd, capture_output=True, text=True,
                              check=False).stdout.strip()
    except OSError:
        return ""


def package_versions(names):
    out = []
    for name in names:
        # One line per installed architecture; they carry the same version.
        lines = command_output(["dpkg-query", "-W", "-f=${Version}\\n", name]).split()
        if lines:
            out.append("%s %s" % (name, lines[0]))
    return ", ".join(out) if out else "unknown"


def source_revision(repo):
    rev = command_output(["git", "rev-parse", "--short", "HEAD"], cwd=repo)
    if not rev:
        return "unknown"
    dirty = command_output(["git", "status", "--porcelain", "--untracked-files=no", "--",
                            "src", "include"], cwd=repo)
    return rev + (" (with uncommitted changes in src/ or include/)" if dirty else "")


# ---- sections ------------------------------------------------------------------------


class Report:
    def __init__(self):
        self.lines = []
        self.targets = []  # (target, measured, verdict), in the order of the sections
        self.gaps = []     # (ratio, description) for the x86_64 run

    def add(self, *lines):
        self.lines.extend(lines)


def against_hand(run, what, limits):
    """The measured cases of `what` (build or walk) for each library case in
    `limits` (case -> its hand loop), count and value size, with the hand
    loop's time (None when it was not measured)."""
    for lib, hand in limits.items():
        for n in ARRAY_COUNTS:
            for v in ARRAY_SIZES:
                name = "%s/%s/%d/%d" % (what, lib, n, v)
                r = run.get(name)
                if r is not None:
                    yield lib, n, v, name, r, run.ns("%s/%s/%d/%d" % (what, hand, n, v))


def array_section(rep, run, targets):
    for what, title in (("build", "Building an array (append)"),
                        ("walk", "Walking an array (get-next)")):
        rows, ratios, floors = [], [], []
        for lib, n, v, name, r, hand_ns in against_hand(run, what, ARRAY_LIMITS):
            limit = ratio(r.ns, hand_ns)
            peers = [run.ns("%s/%s/%d/%d" % (what, p, n, v)) for p in ARRAY_PEERS.get(lib, [])]
            peers = [p for p in peers if p is not None]
            peer = ratio(r.ns, min(peers)) if peers else None
            over = None if hand_ns is None else (r.ns - hand_ns) / n
            ratios.append((limit, name))
            if n == ARRAY_FLOOR_N and v == ARRAY_FLOOR_V and over is not None:
                floors.append((over, lib))
            if limit is not None and targets:
                rep.gaps.append((limit, "%s: %s against the hand loop" % (name, fmt_ratio(limit))))
            rows.append([NAMES[lib], n, v, fmt_ns(r.ns), fmt_rate(r.bytes_per_second, "B"),
                         fmt_rate(r.items_per_second, "elem"), fmt_ratio(limit),
                         fmt_ratio(peer) if lib in ARRAY_PEERS else "–",
                         "n/a" if over is None else "%.2f ns" % over])
        if not rows:
            continue
        rep.add("### %s" % title, "", ARRAY_TEXT[what], "")
        rep.add(*table(["layout", "N", "value bytes", "time", "bytes/s", "elements/s",
                        "× hand loop", "× libmnl", "per element over the hand loop"], rows))
        rep.add("")
        measured = [x for x in ratios if x[0] is not None]
        if measured and floors:
            worst = max(measured)
            rep.targets.append((
                "Array %s: the C functions unchanged (one exported call per element); "
                "per-call floor stated" % what,
                "floor %.1f to %.1f ns per call over the hand loop (N=%d, %d-byte values); "
                "%s to %s the hand loop over all cases" % (
                    min(floors)[0], max(floors)[0], ARRAY_FLOOR_N, ARRAY_FLOOR_V,
                    fmt_ratio(min(measured)[0]), fmt_ratio(worst[0])),
                "unchanged"))
        mnl = [(what, lib, n, v) for lib in ARRAY_PEERS for n in ARRAY_COUNTS for v in ARRAY_SIZES]
        peer_ratios = [ratio(run.ns("%s/%s/%d/%d" % (w, l, n, v)),
                             run.ns("%s/mnl.host/%d/%d" % (w, n, v))) for w, l, n, v in mnl]
        peer_ratios = [p for p in peer_ratios if p is not None]
        if peer_ratios:
            rep.add("Against libmnl (`mnl_attr_put` / `mnl_attr_for_each`, same element shape, "
                    "host order): from %s to %s." % (fmt_ratio(min(peer_ratios)),
                                                       fmt_ratio(max(peer_ratios))), "")


def cxx_section(rep, run, targets):
    if not any(name.split("/")[1:2] and name.split("/")[1].startswith("cxx")
               for name in run.results):
        return
    rep.add("### The C++ layer (tlv/tlv.hpp)", "",
            "`tlv::builder<L>::add` for N elements of V bytes into a reused, pre-faulted buffer, "
            "and a range-for over a `tlv::view<L>` checked once before the measured loop "
            "(type, length and value offset of every element summed), against the hand loops "
            "of the array benchmarks (the 32-bit aligned hand loop is the C++ suite's own).", "")
    for what in ("build", "walk"):
        rows, ratios = [], []
        for lib, n, v, name, r, hand_ns in against_hand(run, what, CXX_ARRAY_LIMITS):
            limit = ratio(r.ns, hand_ns)
            ok = None if limit is None else limit <= CXX_ARRAY_TARGET
            if limit is not None:
                ratios.append((limit, name))
            rows.append([NAMES[lib], n, v, fmt_ns(r.ns), fmt_ratio(limit), verdict(ok)])
        if not rows:
            continue
        rep.add(*table([what, "N", "value bytes", "time", "× hand loop",
                        "≤ %.1f× hand" % CXX_ARRAY_TARGET], rows))
        rep.add("")
        if targets and ratios:
            passed = sum(1 for x in ratios if x[0] <= CXX_ARRAY_TARGET)
            worst = max(ratios)
            rep.targets.append(("C++ %s within %.1f× of the hand loop" % (
                "builder" if what == "build" else "view walk", CXX_ARRAY_TARGET),
                "%d of %d cases; worst %s (%s)" % (passed, len(ratios), fmt_ratio(worst[0]),
                                                   worst[1]),
                verdict(passed == len(ratios))))
    rows, ratios = [], []
    for what, typed, wrapped, bare in CXX_CODEC_PAIRS:
        r = run.get("codec/%s/%s" % (what, typed))
        c = run.ns("codec/%s/%s" % (what, wrapped))
        if r is None or r.error:
            continue
        to_c = ratio(r.ns, c)
        ok = None if to_c is None else to_c <= CXX_CODEC_TARGET
        if to_c is not None:
            ratios.append((to_c, "codec/%s/%s" % (what, typed)))
        rows.append([what, CXX_CODEC_TEXT[typed], fmt_ns(r.ns),
                     CXX_CODEC_TEXT.get(wrapped, NAMES.get(wrapped, wrapped)), fmt_ns(c),
                     fmt_ratio(to_c), fmt_ratio(ratio(r.ns, run.ns("codec/%s/%s" % (what, bare)))),
                     verdict(ok)])
    if rows:
        rep.add("The typed calls on the codec benchmark's report, against the C calls each "
                "one makes.  Decoding into caller memory under a table with a variable part "
                "takes the array's size first and refuses memory that is too small; the last "
                "column compares with the bare C decode, which trusts the caller's memory.", "")
        rep.add(*table(["", "typed call", "time", "the C calls it wraps", "time", "× C calls",
                        "× bare C call", "≤ %.2f× C calls" % CXX_CODEC_TARGET], rows))
        rep.add("")
        if targets and ratios:
            passed = sum(1 for x in ratios if x[0] <= CXX_CODEC_TARGET)
            worst = max(ratios)
            rep.targets.append(("C++ typed codec calls within %.2f× of the C calls they wrap" %
                                CXX_CODEC_TARGET,
                                "%d of %d calls; worst %s (%s)" % (passed, len(ratios),
                                                                   fmt_ratio(worst[0]), worst[1]),
                                verdict(passed == len(ratios))))


def codec_section(rep, run, targets):
    if not any(name.startswith("codec/") for name in run.results):
        return
    lib = run.get("codec/encode/tlv.caller")
    size = "%d bytes" % lib.counters.get("wire_bytes", 0) if lib and not lib.error else "?"
    rep.add("### Encoding and decoding one message", "",
            "One report of 19 fields (41 TLVs, %s in this library's format): network-order "
            "scalars, a fixed array of 8 u32, a nested position, a status group, a 64-byte blob "
            "and 16 samples in a variable array.  The hand codec writes and reads the same bytes "
            "with no table (the limit); the peers carry the same values from "
            "`report_message.proto` in protobuf's wire format (fewer bytes: varints).  nanopb "
            "encodes from and decodes into a static structure; protobuf-c packs into a caller "
            "buffer and unpacks into memory it allocates (released in the loop).  Times are per "
            "message; bytes/s counts each codec's own encoding." % size, "")
    for what in ("encode", "decode"):
        peer_ns = [run.ns("codec/%s/%s" % (what, p)) for p in CODEC_PEERS]
        peer_ns = [p for p in peer_ns if p is not None]
        best_peer = min(peer_ns) if peer_ns else None
        best_name = None
        for p in CODEC_PEERS:
            if best_peer is not None and run.ns("codec/%s/%s" % (what, p)) == best_peer:
                best_name = NAMES[p]
        hand = run.ns("codec/%s/hand" % what)
        rows = []
        for impl in CODEC_LIBRARY + ["hand"] + CODEC_PEERS:
            r = run.get("codec/%s/%s" % (what, impl))
            if r is None:
                continue
            if r.error:
                rows.append([what, NAMES[impl], "error: " + r.error, "", "", "", "", "", "", ""])
                continue
            lib = impl in CODEC_LIBRARY
            to_peer = ratio(r.ns, best_peer)
            to_ref = ratio(r.ns, run.ns("codec/%s/%s" % (what, CODEC_REFERENCE)))
            ok = None if not lib or to_ref is None else to_ref <= CODEC_TARGET
            rows.append([what, NAMES[impl], fmt_ns(r.ns), "%d" % r.counters.get("wire_bytes", 0),
                         fmt_rate(r.bytes_per_second, "B"), fmt_rate(r.items_per_second, "msg"),
                         fmt_ratio(ratio(r.ns, hand)), fmt_ratio(to_peer), fmt_ratio(to_ref),
                         verdict(ok) if lib else "–"])
            if lib and targets and hand is not None:
                rep.gaps.append((ratio(r.ns, hand) or 0,
                                 "codec/%s/%s: %s against the hand codec, %s against %s" % (
                                     what, impl, fmt_ratio(ratio(r.ns, hand)), fmt_ratio(to_peer),
                                     best_name)))
            if lib and to_ref is not None:
                ref_ns = run.ns("codec/%s/%s" % (what, CODEC_REFERENCE))
                rep.targets.append((
                    "%s, %s: at most %.1f× protobuf-c (aim %.1f×)" % (
                        what.capitalize(), NAMES[impl].split(", ")[1], CODEC_TARGET, CODEC_AIM),
                    "%s per message, %s of protobuf-c (%s)%s" % (
                        fmt_ns(r.ns), fmt_ratio(to_ref), fmt_ns(ref_ns),
                        "; aim met" if to_ref <= CODEC_AIM else ""),
                    verdict(ok)))
        rep.add(*table(["", "codec", "time / message", "wire bytes", "bytes/s", "messages/s",
                        "× hand codec", "× best peer", "× protobuf-c",
                        "≤ %.1f× protobuf-c" % CODEC_TARGET], rows))
        rep.add("")


COMPILED_PROTOBUFC_TARGET = 0.35
COMPILED_HAND_TARGET = 1.5
COMPILED_WIDE_TARGET = 1.5


def compiled_section(rep, run):
    """The targets of tlvc's compiled codecs on the codec benchmark's message."""
    rows = []
    for what in ("encode", "decode"):
        hand = run.ns("codec/%s/hand" % what)
        ref = run.ns("codec/%s/%s" % (what, CODEC_REFERENCE))
        for impl in ("compiled.caller", "compiled.library"):
            r = run.get("codec/%s/%s" % (what, impl))
            if r is None or r.error or hand is None or ref is None:
                continue
            to_ref, to_hand = ratio(r.ns, ref), ratio(r.ns, hand)
            ok = to_ref <= COMPILED_PROTOBUFC_TARGET and to_hand <= COMPILED_HAND_TARGET
            rows.append([what, NAMES[impl], fmt_ns(r.ns), fmt_ratio(to_ref), fmt_ratio(to_hand),
                         verdict(ok)])
            rep.targets.append(("Compiled %s, %s: at most %g× protobuf-c and %g× the hand "
                                "codec" % (what, NAMES[impl].split(", ")[1],
                                           COMPILED_PROTOBUFC_TARGET, COMPILED_HAND_TARGET),
                                "%s per message, %s of protobuf-c, %s of the hand codec" % (
                                    fmt_ns(r.ns), fmt_ratio(to_ref), fmt_ratio(to_hand)),
                                verdict(ok)))
    narrow = run.ns("scaling/compiled/decode/entries:8")
    wide = run.ns("scaling/compiled/decode/entries:4096")
    if narrow is not None and wide is not None:
        q = ratio(wide, narrow)
        ok = q <= COMPILED_WIDE_TARGET
        rows.append(["decode", "4096 fields against 8 (per TLV)", fmt_ns(wide), "", fmt_ratio(q),
                     verdict(ok)])
        rep.targets.append(("Compiled decode per TLV, 4096 fields: within %.1f× of 8 fields" %
                            COMPILED_WIDE_TARGET, "%s against %s (%s)" % (
                                fmt_ns(wide), fmt_ns(narrow), fmt_ratio(q)), verdict(ok)))
    for what in ("decode", "encode"):
        narrow = run.ns("scaling/compiled/%s_whole/entries:8" % what)
        wide = run.ns("scaling/compiled/%s_whole/entries:4096" % what)
        if narrow is None or wide is None:
            continue
        per_wide, per_narrow = wide / 4096, narrow / 8
        q = ratio(per_wide, per_narrow)
        ok = q <= COMPILED_WIDE_TARGET
        rows.append([what, "whole message, 4096 fields against 8 (per TLV)", fmt_ns(per_wide), "",
                     fmt_ratio(q), verdict(ok)])
        rep.targets.append(("Compiled %s per TLV of a whole message, 4096 fields: within %.1f× of "
                            "8 fields" % (what, COMPILED_WIDE_TARGET), "%s against %s (%s)" % (
                                fmt_ns(per_wide), fmt_ns(per_narrow), fmt_ratio(q)), verdict(ok)))
    if not rows:
        return
    rep.add("### The compiled codecs of tlvc", "",
            "The codecs that tlvc writes for the same message (`bench/report.tlv`), against "
            "protobuf-c and the hand codec; and a compiled decode of 64 TLVs under a message of "
            "4096 fields against one of 8 (\"× hand\" is then × 8 fields).", "")
    rep.add(*table(["", "codec", "time", "× protobuf-c", "× hand codec", "target"], rows))
    rep.add("")


def merged(runs):
    """The fastest result of each benchmark over several runs."""
    best = {}
    for run in runs:
        for name, r in run.results.items():
            if r.error is None and (name not in best or r.ns < best[name].ns):
                best[name] = r
    return best


def side_by_side_section(rep, abi, current, baseline, baseline_name):
    now, before = merged(current), merged(baseline)
    if not now or not before:
        return
    rep.add("### The classic codec calls against the library before the per-call counters", "",
            "The same benchmark program, run %d times against this library and %d times "
            "against the library at `%s` (built from its sources), alternating; each row is "
            "the fastest of all runs.  The decode keeps its element counters per call now "
            "(thread-safe, and each level of a recursive structure counts its own); the "
            "re-entrant row has no counterpart before." % (len(current), len(baseline),
                                                            baseline_name), "")
    rows = []
    for name in SIDE_BY_SIDE_ROWS + ["codec/decode/tlv.reentrant"]:
        r = now.get(name)
        b = before.get(name)
        if r is None:
            continue
        label = name.split("/", 1)[1]
        if b is None:
            rows.append([label, "–", fmt_ns(r.ns), "–", "–"])
            continue
        q = ratio(r.ns, b.ns)
        ok = q is not None and q <= SIDE_BY_SIDE_TARGET
        rows.append([label, fmt_ns(b.ns), fmt_ns(r.ns), fmt_ratio(q), verdict(ok)])
        rep.targets.append(("%s within %.0f%% of the library before the per-call counters" % (
            label, 100 * (SIDE_BY_SIDE_TARGET - 1)), "%s against %s (%s)" % (
                fmt_ns(r.ns), fmt_ns(b.ns), fmt_ratio(q)), verdict(ok)))
    rep.add(*table(["call", "before (%s)" % baseline_name, "now", "× before",
                    "≤ %.2f×" % SIDE_BY_SIDE_TARGET], rows))
    rep.add("")


def scale_section(rep, run, targets, series):
    if not any(name.startswith("scale/") for name in run.results):
        return
    rep.add("### Scaling with table entries (E) and TLVs (N)", "",
            "Nanoseconds per TLV (the time divided by N; for `get_field`, the TLVs walked "
            "to reach the last one).  A flat row is linear growth.  The exponent is "
            "log(t(64k) / t(1k)) / log(64): 1 is linear, 2 quadratic; up to %.1f counts as "
            "linear.  The hand loops do the same work with a constant-time type lookup." %
            LINEAR_EXPONENT, "",
            "- `decode.fields`: E u32 fields, N TLVs whose types spread over all E entries; "
            "`tlvu_table_convert_tlv_to_struct` into a caller structure",
            "- `decode.array`: E-1 u32 fields and a variable u32 array as the last entry; N TLVs "
            "of the array's type",
            "- `get_field`: E u32 fields; `tlvu_get_field` for the one TLV of type E, the last "
            "of N",
            "- `iterator`: a fixed u32 array as the last of E entries; 7 field TLVs, then N "
            "elements read with `tlvu_field_itr_get_next`", "")
    header = ["work", "E"] + ["N=%s" % (n if n < 1024 else "%dk" % (n // 1024)) for n in SCALE_TLVS]
    header += ["hand, N=64k", "× hand, N=64k", "exponent", "linear"]
    rows = []
    for kind in SCALE_KINDS:
        for e in SCALE_ENTRIES:
            per = []
            for n in SCALE_TLVS:
                t = run.ns("scale/%s/tlv/%d/%d" % (kind, e, n))
                per.append(None if t is None else t / n)
                series.setdefault((run.abi, kind, "tlv", e), []).append((n, per[-1]))
                h = run.ns("scale/%s/hand/%d/%d" % (kind, e, n))
                series.setdefault((run.abi, kind, "hand", e), []).append(
                    (n, None if h is None else h / n))
            if all(p is None for p in per):
                continue
            hand = run.ns("scale/%s/hand/%d/65536" % (kind, e))
            big = run.ns("scale/%s/tlv/%d/65536" % (kind, e))
            x = exponent(run.ns("scale/%s/tlv/%d/1024" % (kind, e)), big, 1024, 65536)
            ok = None if x is None else x <= LINEAR_EXPONENT
            rows.append([kind, e] + ["%.1f" % p if p is not None else "n/a" for p in per] +
                        ["%.1f" % (hand / 65536) if hand else "n/a", fmt_ratio(ratio(big, hand)),
                         "n/a" if x is None else "%.2f" % x, verdict(ok)])
            if targets and e == 256:
                label = {"decode.fields": "Decode linear in TLVs with 256 entries (spread types)",
                         "decode.array": "Decode linear in TLVs with 256 entries (array entry last)",
                         "get_field": "tlvu_get_field linear in TLVs with 256 entries",
                         "iterator": "Field iterator linear in elements with 256 entries"}[kind]
                rep.targets.append((label, "exponent %s; %.1f ns/TLV at 1k, %.1f at 64k" % (
                    "n/a" if x is None else "%.2f" % x, per[2] or 0, per[4] or 0), verdict(ok)))
            if targets:
                rep.gaps.append((ratio(big, hand) or 0,
                                 "scale/%s E=%d N=64k: %s against the hand loop" % (
                                     kind, e, fmt_ratio(ratio(big, hand)))))
                small = run.ns("scale/%s/tlv/%d/16" % (kind, e))
                hand_small = run.ns("scale/%s/hand/%d/16" % (kind, e))
                if small and hand_small:
                    rep.gaps.append((small / hand_small,
                                     "scale/%s E=%d N=16: %s against the hand loop (%s per call)" %
                                     (kind, e, fmt_ratio(small / hand_small), fmt_ns(small))))
    rep.add(*table(header, rows))
    rep.add("")


def conv_section(rep, run, targets):
    if not any(name.startswith("conv/") for name in run.results):
        return
    rep.add("### Width conversion of a 64 KiB array", "",
            "`tlv_conv_to_thirtytwo` then `tlv_conv_to_sixteen` into caller buffers, against "
            "a hand-written converter that rewrites the headers and copies the values with no "
            "table (the limit), and memcpy of the bytes each direction writes.  E is the "
            "table's entry count (0: every TLV copied without a match; 64: the table maps the "
            "array's types).  bytes/s counts the bytes written.", "")
    rows = []
    for direction in ("roundtrip", "to32", "to16"):
        for v in CONV_SIZES:
            copy = run.ns("conv/%s/memcpy/%d" % (direction, v))
            hand = run.ns("conv/%s/hand/%d" % (direction, v))
            for e in CONV_ENTRIES:
                r = run.get("conv/%s/tlv/%d/%d" % (direction, v, e))
                if r is None:
                    continue
                rr = ratio(r.ns, copy)
                rh = ratio(r.ns, hand)
                rows.append([direction, v, e, fmt_ns(r.ns), fmt_rate(r.bytes_per_second, "B"),
                             fmt_rate(r.items_per_second, "elem"), fmt_ns(hand), fmt_ratio(rh),
                             fmt_ns(copy), fmt_ratio(rr)])
                if targets and direction == "roundtrip":
                    rep.gaps.append((rh or 0, "conv/roundtrip V=%d E=%d: %s against the hand "
                                     "converter, %s against memcpy" % (v, e, fmt_ratio(rh),
                                                                      fmt_ratio(rr))))
                if direction == "roundtrip" and v == 4 and e == 64 and rh is not None:
                    rep.targets.append((
                        "Width conversion, 4-byte values, 64-entry table: within %.1f× of the "
                        "hand-written converter (× memcpy reported)" % CONV_TARGET,
                        "%s per round trip, %s of the hand converter (%s), %s of memcpy (%s)" % (
                            fmt_ns(r.ns), fmt_ratio(rh), fmt_ns(hand), fmt_ratio(rr),
                            fmt_ns(copy)),
                        verdict(rh <= CONV_TARGET)))
    rep.add(*table(["direction", "value bytes", "E", "time", "bytes/s", "elements/s",
                    "hand converter", "× hand", "memcpy", "× memcpy"], rows))
    rep.add("")


TLVDUMP_TARGET = 3.0


def tlvdump_section(rep, path):
    """tlvdump --check on a large capture against cat of the same file, read
    from the table that bench/tlvdump_throughput.sh prints."""
    rows, worst, measured = [], None, []
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    for fields in lines[1:]:
        if len(fields) < 8:
            continue
        name = " ".join(fields[:-7])
        mb, cat_rate, check_rate, times, check_mb, list_mb, to_mb = fields[-7:]
        rows.append([name, mb, cat_rate, check_rate, times + "×", check_mb, list_mb, to_mb])
        worst = max(worst or 0.0, float(times))
        measured.append("%s: %s MB/s against cat's %s, %s×" % (name, check_rate, cat_rate, times))
    if not rows:
        return
    rep.add("### tlvdump --check on a large capture", "",
            "`bench/tlvdump_throughput.sh`: a 16-bit network-order capture of small and of "
            "larger elements, read from the page cache; `--check` against `cat` of the same "
            "file (best of seven runs), and tlvdump's peak resident memory.", "")
    rep.add(*table(["capture", "MB", "cat MB/s", "--check MB/s", "× cat", "--check peak MB",
                    "listing peak MB", "--to 32 peak MB"], rows, numeric=False))
    rep.add("")
    rep.targets.append(("tlvdump --check throughput within %.0f× of cat" % TLVDUMP_TARGET,
                        "; ".join(measured), verdict(worst <= TLVDUMP_TARGET)))


FRAME_TARGET = 1.5


def frames_section(rep, path):
    """The frame reader against cat and against a loop that only computes
    CRC-32C over the same bytes, read from the table that
    bench/frame_throughput.sh prints."""
    rows, worst, measured = [], None, []
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    for fields in lines[1:]:
        if len(fields) < 9:
            continue
        name = " ".join(fields[:-8])
        mb, cat, crc_mem, reader_mem, crc_fd, reader_fd, mem_x, fd_x = fields[-8:]
        mem_x, fd_x = mem_x.rstrip("x"), fd_x.rstrip("x")
        rows.append([name, mb, cat, crc_mem, reader_mem, mem_x + "×", crc_fd, reader_fd,
                     fd_x + "×"])
        worst = max(worst or 0.0, float(mem_x))
        measured.append("records of %s: %s MB/s against the loop's %s, %s×" %
                        (name, reader_mem, crc_mem, mem_x))
    if not rows:
        return
    rep.add("### The frame reader (records on streams)", "",
            "`bench/frame_throughput.sh`: framed streams of short and of longer records, "
            "from the page cache (best of seven runs, MB/s).  The memory reader against "
            "`tlv_crc32c` over the same bytes in one call, and the descriptor reader against "
            "`cat` of the file; read+CRC is read(2) in 64 KiB pieces with each piece's CRC.", "")
    rep.add(*table(["records", "MB", "cat", "CRC loop", "reader, memory", "× CRC loop",
                    "read+CRC", "reader, fd", "× cat"], rows, numeric=False))
    rep.add("")
    rep.targets.append(("frame reader within %.1f× of a CRC-32C loop" % FRAME_TARGET,
                        "; ".join(measured), verdict(worst <= FRAME_TARGET)))


def table_size_section(rep, run, series):
    if not any(name.startswith("table/") for name in run.results):
        return
    rep.add("### Cost per TLV against the table's size", "",
            "Tables of E u32 fields whose types spread over the 16-bit range; %d TLVs per call.  "
            "`decode`: the TLVs' types spread over all E entries, "
            "`tlvu_table_convert_tlv_to_struct` into a caller structure.  `iterator`: a fixed "
            "u32 array as the last of the E entries, its %d elements read with "
            "`tlvu_field_itr_get_next`.  The ratio is to the 8-entry table of the same work." %
            (TABLE_TLVS, TABLE_TLVS), "")
    rows = []
    for work in ("decode", "iterator"):
        base = run.ns("table/%s/tlv/%d" % (work, TABLE_SIZES[0]))
        for e in TABLE_SIZES:
            t = run.ns("table/%s/tlv/%d" % (work, e))
            per = None if t is None else t / TABLE_TLVS
            series.setdefault((run.abi, "table", work), []).append((e, per))
            if t is None:
                continue
            r = ratio(t, base)
            limit = TABLE_TARGETS[work].get(e)
            ok = None if limit is None or r is None else r <= limit
            rows.append([work, e, fmt_ns(t), "%.1f" % per, fmt_ratio(r),
                         "–" if limit is None else "≤ %.1f×" % limit,
                         "–" if limit is None else verdict(ok)])
            if limit is not None and r is not None:
                rep.targets.append((
                    ("Decode per TLV, %d entries (types over the 16-bit range, %d TLVs per "
                     "call): within %.1f× of 8 entries" if work == "decode" else
                     "Field iterator per element, %d entries: within %.1f× of 8 entries "
                     "(keep)") % ((e, TABLE_TLVS, limit) if work == "decode" else (e, limit)),
                    "%.1f ns per TLV against %.1f: %s" % (per, base / TABLE_TLVS, fmt_ratio(r)),
                    verdict(ok)))
    rep.add(*table(["work", "E", "time per call", "ns per TLV", "× 8 entries", "target",
                    "result"], rows))
    rep.add("")


# Prepared tables: decode per TLV and tlvu_get_field per call against the
# table's size, the ratio to 8 entries.
PREPARED_TARGET = 1.5
CALL_SIZES = [8, 4096]


def prepared_section(rep, run):
    if not any(name.startswith("prepared/") for name in run.results):
        return
    rep.add("### Prepared tables against the table's size", "",
            "The tables and arrays of the section above, prepared once with "
            "`tlvu_table_prepare`: `decode` through `tlvu_prepared_convert_tlv_to_struct_r` "
            "into a caller structure (no counts, no bound), `iterator` through the prepared "
            "field iterator.  `get_field`: E u32 fields of spread types and an array of 8 TLVs "
            "whose last is of the table's last entry, read by `tlvu_get_field` on the bare "
            "table and `tlvu_prepared_get_field_r` on the prepared one, per call.  The ratio "
            "is to the 8-entry table of the same work.", "")
    rows = []
    for work in ("decode", "iterator"):
        base = run.ns("prepared/%s/tlv/%d" % (work, TABLE_SIZES[0]))
        for e in TABLE_SIZES:
            t = run.ns("prepared/%s/tlv/%d" % (work, e))
            if t is None:
                continue
            r = ratio(t, base)
            rows.append(["prepared " + work, e, "%.1f ns per TLV" % (t / TABLE_TLVS),
                         fmt_ratio(r), "≤ %.1f×" % PREPARED_TARGET,
                         verdict(r is not None and r <= PREPARED_TARGET)])
            if e == TABLE_SIZES[-1] and r is not None:
                rep.targets.append((
                    "Prepared %s per TLV, %d entries: within %.1f× of 8 entries" % (
                        work, e, PREPARED_TARGET),
                    "%.1f ns per TLV against %.1f: %s" % (t / TABLE_TLVS, base / TABLE_TLVS,
                                                          fmt_ratio(r)),
                    verdict(r <= PREPARED_TARGET)))
    for kind in ("bare", "prepared"):
        base = run.ns("get_field/call/%s/%d" % (kind, CALL_SIZES[0]))
        for e in CALL_SIZES:
            t = run.ns("get_field/call/%s/%d" % (kind, e))
            if t is None:
                continue
            r = ratio(t, base)
            ok = kind == "bare" or (r is not None and r <= PREPARED_TARGET)
            rows.append(["get_field " + kind, e, fmt_ns(t) + " per call", fmt_ratio(r),
                         "–" if kind == "bare" else "≤ %.1f×" % PREPARED_TARGET,
                         "–" if kind == "bare" else verdict(ok)])
            if kind == "prepared" and e == CALL_SIZES[-1] and r is not None:
                rep.targets.append((
                    "Prepared tlvu_get_field per call, %d entries: within %.1f× of 8 entries" % (
                        e, PREPARED_TARGET),
                    "%s against %s: %s" % (fmt_ns(t), fmt_ns(base), fmt_ratio(r)), verdict(ok)))
    rep.add(*table(["work", "E", "time", "× 8 entries", "target", "result"], rows))
    rep.add("")


def shape_section(rep, run):
    names = ("side_by_side", "far_apart")
    times = [run.ns("shape/decode/%s/1100" % n) for n in names]
    if None in times:
        return
    rep.add("### Cost per element against the place of the arrays", "",
            "A table of 1100 entries with a fixed and a variable u32 array, 16000 elements of "
            "the variable one decoded with `tlvu_table_convert_tlv_to_struct` into a caller "
            "structure: the two arrays side by side at the end of the table, or at its two "
            "ends.  The decoder numbers its element counters by array entry, so the place of "
            "the arrays costs nothing (it cost about 5000× per element when the counters "
            "spanned the entries from the first array to the last and fell back to walking "
            "back over earlier elements).", "")
    rows = [[n, fmt_ns(t), "%.1f" % (t / 16000), fmt_ratio(ratio(t, times[0]))]
            for n, t in zip(names, times)]
    rep.add(*table(["arrays", "time per call", "ns per element", "× side by side"], rows))
    rep.add("")


# ---- the plot ----------------------------------------------------------------------------


def write_plot(series, abis, out_dir, work_dir):
    gnuplot = shutil.which("gnuplot")
    if gnuplot is None:
        return "gnuplot is not installed: no plot"
    if not any(y is not None for points in series.values() for _, y in points):
        return "this run has no scaling results: the plot was not redrawn"
    data_path = os.path.join(work_dir, "scaling.dat")
    blocks = []
    with open(data_path, "w") as f:
        for abi in abis:
            for kind in SCALE_KINDS:
                for impl, entries in (("tlv", SCALE_ENTRIES), ("hand", [256])):
                    for e in entries:
                        points = [(n, y) for n, y in series.get((abi, kind, impl, e), [])
                                  if y is not None]
                        # gnuplot numbers only blocks that hold data.
                        if not points:
                            continue
                        f.write("# %s %s %s E=%d\n" % (abi, kind, impl, e))
                        for n, y in points:
                            f.write("%d %.4f\n" % (n, y))
                        f.write("\n\n")
                        blocks.append((abi, kind, impl, e))
            for work in ("decode", "iterator"):
                points = [(e, y) for e, y in series.get((abi, "table", work), []) if y is not None]
                if not points:
                    continue
                f.write("# %s table size %s\n" % (abi, work))
                for e, y in points:
                    f.write("%d %.4f\n" % (e, y))
                f.write("\n\n")
                blocks.append((abi, "table", work, 0))
    has_table = any(y is not None for (a, k, *_), points in series.items() if k == "table"
                    for _, y in points)
    png = os.path.join(out_dir, "scaling.png")
    colours = {8: "#1f77b4", 64: "#ff7f0e", 256: "#d62728"}
    script = [
        'set terminal pngcairo size %d,%d font "sans,10"' % (
            400 * (len(SCALE_KINDS) + (1 if has_table else 0)), 430 * len(abis)),
        'set output "%s"' % png,
        'set multiplot layout %d,%d title "libtlv scaling: ns per TLV against TLVs (a flat line '
        'is linear growth), and against the table\'s entries"' % (
            len(abis), len(SCALE_KINDS) + (1 if has_table else 0)),
        "set logscale x 2", "set logscale y", "set grid",
        'set format x "2^{%L}"', 'set xlabel "TLVs (N)"', 'set ylabel "ns per TLV"',
        "set key top right",
    ]
    for abi in abis:
        for kind in SCALE_KINDS:
            plots = []
            for index, (a, k, impl, e) in enumerate(blocks):
                if a != abi or k != kind or k == "table":
                    continue
                if impl == "tlv":
                    plots.append('"%s" index %d with linespoints lw 2 pt 7 lc rgb "%s" '
                                 'title "libtlv E=%d"' % (data_path, index, colours[e], e))
                else:
                    plots.append('"%s" index %d with linespoints lw 2 dt 2 pt 6 lc rgb "#2ca02c" '
                                 'title "hand loop"' % (data_path, index))
            script.append('set title "%s (%s)" noenhanced' % (kind, abi))
            script.append("set autoscale xy")
            if plots:
                script.append("plot " + ", ".join(plots))
        if has_table:
            plots = []
            for index, (a, k, work, _) in enumerate(blocks):
                if a == abi and k == "table":
                    plots.append('"%s" index %d with linespoints lw 2 pt 7 lc rgb "%s" '
                                 'title "%s, %d TLVs"' % (
                                     data_path, index,
                                     "#9467bd" if work == "decode" else "#8c564b", work,
                                     TABLE_TLVS))
            script.append('set xlabel "table entries (E)"')
            script.append('set format x "%g"')
            script.append('set title "per TLV against table size (%s)" noenhanced' % abi)
            script.append("set autoscale xy")
            if plots:
                script.append("plot " + ", ".join(plots))
            script.append('set xlabel "TLVs (N)"')
            script.append('set format x "2^{%L}"')
    script.append("unset multiplot")
    script_path = os.path.join(work_dir, "scaling.gp")
    with open(script_path, "w") as f:
        f.write("\n".join(script) + "\n")
    done = subprocess.run([gnuplot, script_path], capture_output=True, text=True)
    if done.returncode != 0:
        return "gnuplot failed: " + done.stderr.strip()
    return None


# ---- main -----------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", action="append", default=[], metavar="ABI=PATH")
    parser.add_argument("--skipped", action="append", default=[], metavar="ABI=REASON")
    parser.add_argument("--note", action="append", default=[])
    parser.add_argument("--out", required=True, help="directory of RESULTS.md and scaling.png")
    parser.add_argument("--work", help="directory for the plot's data (default: --out)")
    parser.add_argument("--repo", default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--tlvdump", help="output of bench/tlvdump_throughput.sh (x86_64)")
    parser.add_argument("--frames", help="output of bench/frame_throughput.sh (x86_64)")
    parser.add_argument("--side-by-side", action="append", default=[],
                        metavar="ABI-current=PATH or ABI-baseline=PATH")
    parser.add_argument("--baseline-name", default="the baseline")
    args = parser.parse_args()

    runs = []
    for item in args.json:
        abi, path = item.split("=", 1)
        runs.append(Run(abi, path))
    skipped = [item.split("=", 1) for item in args.skipped]
    if not runs:
        sys.exit("report.py: no results given")

    rep = Report()
    series = {}
    sections = Report()
    targets_by_abi = {}
    for run in runs:
        primary = run.abi == "x86_64"
        sections.add("## %s" % run.abi, "")
        sub = Report()
        array_section(sub, run, primary)
        codec_section(sub, run, primary)
        cxx_section(sub, run, True)
        table_size_section(sub, run, series)
        prepared_section(sub, run)
        shape_section(sub, run)
        scale_section(sub, run, True, series)
        conv_section(sub, run, True)
        compiled_section(sub, run)
        side = {"current": [], "baseline": []}
        for item in args.side_by_side:
            key, path = item.split("=", 1)
            abi, which = key.rsplit("-", 1)
            if abi == run.abi:
                side[which].append(Run(abi, path))
        side_by_side_section(sub, run.abi, side["current"], side["baseline"],
                             args.baseline_name)
        if primary and args.tlvdump:
            tlvdump_section(sub, args.tlvdump)
        if primary and args.frames:
            frames_section(sub, args.frames)
        sections.add(*sub.lines)
        targets_by_abi[run.abi] = sub.targets
        if primary:
            rep.gaps = [g for g in sub.gaps]

    work = args.work or args.out
    plot_problem = write_plot(series, [r.abi for r in runs], args.out, work)

    ctx = runs[0].context
    now = datetime.datetime.now(datetime.timezone.utc)
    out = ["# Benchmark results", "",
           "Written by `bench/run` (do not edit by hand) on %s." % now.strftime("%Y-%m-%d %H:%M UTC"),
           "", "## Machine and build", ""]
    out += table(["", ""], numeric=False, rows=[
        ["CPU", cpu_model()],
        ["cores, memory", "%s logical CPUs, %s" % (os.cpu_count(), memory())],
        ["kernel", " ".join(platform.uname()[i] for i in (0, 2, 4))],
        ["compilers", "C++ %s, C %s" % (ctx.get("cxx_compiler", "?"), ctx.get("c_compiler", "?"))],
        ["build", "%s (%s), libtlv %s at %s" % (
            ctx.get("build_type", "?"), ctx.get("cxx_flags", ""), ctx.get("libtlv_version", "?"),
            source_revision(args.repo))],
        ["ABIs measured", ", ".join(r.abi for r in runs) +
         "".join("; %s skipped: %s" % (a, why) for a, why in skipped)],
        ["Google Benchmark", ctx.get("google_benchmark_version", "?")],
        ["peers", "%s (Debian: %s)" % (ctx.get("peers", "?"), package_versions(
            ["libmnl0", "libnanopb-dev", "libprotobuf-c1"]))],
        ["load average at start", ctx.get("load_avg", "?") if isinstance(ctx.get("load_avg"), str)
         else ", ".join("%.2f" % x for x in ctx.get("load_avg", []))],
    ])
    out += [""] + ["- " + n for n in args.note]
    for run in runs:
        cvs = sorted((r.cv, name) for name, r in run.results.items() if r.cv is not None)
        if cvs:
            noisy = [c for c in cvs if c[0] > NOISY_CV]
            out.append("- Noise (%s): the coefficient of variation over the repetitions is "
                       "%.1f%% at the median; %d of %d cases above %.0f%% (worst %.0f%%, %s)." % (
                           run.abi, 100 * statistics.median(c for c, _ in cvs), len(noisy),
                           len(cvs), 100 * NOISY_CV, 100 * cvs[-1][0], cvs[-1][1]))
    out += ["- Each result is the fastest of the repetitions (wall time): on a shared machine "
            "the rest of the machine only ever adds time, so the fastest run is the most "
            "reproducible estimate of the code's own cost.  \"× hand\" and "
            "\"× memcpy\" are this library's time over its limit (1.00× is the limit, more is "
            "slower); \"× best peer\" is its time over the faster peer's.",
            "- Google Benchmark prints a warning that *it* was built as DEBUG: that is "
            "Debian's build of the benchmark library itself; everything measured here is "
            "built Release.", ""]

    abis = [r.abi for r in runs]
    labels = []
    for abi in abis:
        for label, _, _ in targets_by_abi.get(abi, []):
            if label not in labels:
                labels.append(label)
    rows = []
    for label in labels:
        row = [label]
        for abi in abis:
            found = [(m, v) for l, m, v in targets_by_abi.get(abi, []) if l == label]
            row += list(found[0]) if found else ["n/a", "n/a"]
        rows.append(row)
    out += ["## Targets (Release, each ABI measured on its own)", "",
            "Every target holds for x86_64 and i386 alike; a result is a ratio measured side "
            "by side in one run.", ""]
    header = ["target"]
    for abi in abis:
        header += ["%s: measured" % abi, abi]
    out += table(header, rows, numeric=False)
    missed = [row[0] for row in rows if any(c == verdict(False) for c in row[1:])]
    if missed:
        out += ["", "### Notes on the targets missed", ""]
        for label in missed:
            note = next((n for prefix, n in MISSED_NOTES if label.startswith(prefix)),
                        "no note yet.")
            out.append("- **%s**: %s" % (label, note))
    out += ["", "## Largest gaps to the limit (x86_64)", ""]
    for r, text in sorted(rep.gaps, reverse=True)[:10]:
        out.append("- " + text)
    out += ["", "## Scaling plot", ""]
    out += ["![ns per TLV against N](scaling.png)" if plot_problem is None else plot_problem, ""]
    out += sections.lines

    with open(os.path.join(args.out, "RESULTS.md"), "w") as f:
        f.write("\n".join(out).rstrip() + "\n")
    print("wrote %s" % os.path.join(args.out, "RESULTS.md"))
    if plot_problem is None:
        print("wrote %s" % os.path.join(args.out, "scaling.png"))
    else:
        print("report.py: " + plot_problem, file=sys.stderr)


if __name__ == "__main__":
    main()
