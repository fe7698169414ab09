#!/bin/sh
# SPDX-License-Identifier: MIT
# tlvdump --records and --frames on a long stream: its peak resident memory
# and its throughput for a check, a check against a schema, a JSON Lines
# listing and the JSON Lines written back, on a stream of MEGABYTES generated
# on the fly and piped in (nothing is stored: a stream of many gigabytes
# needs no disk).  The memory must not grow with the stream.  Usage:
#   bench/tlvdump_records.sh [MEGABYTES] [TLVDUMP]
# (default 1000 MB, build/x86_64/tools/tlvdump/tlvdump).  The records are
# flows of tests/tools/schemas/flow.tlv, 110 bytes each (126 in a frame).
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-1000}
tlvdump=${2:-build/x86_64/tools/tlvdump/tlvdump}
schema=tests/tools/schemas/flow.tlv
[ -x "$tlvdump" ] || { echo "no $tlvdump: build it first (cmake --build --preset x86_64)" >&2; exit 1; }

# stream MEGABYTES: flow records back to back on standard output.
stream() {
  python3 - "$1" <<'PY'
import struct, sys
def tlv(t, v): return struct.pack(">HH", t, len(v)) + v
def arr(*els): return struct.pack(">I", len(els)) + b"".join(els)
def endpoint(a, p): return arr(tlv(1, bytes(a)), tlv(2, struct.pack(">H", p)))
def hop(a, ttl): return arr(tlv(1, bytes(a)), tlv(2, bytes([ttl])))
chunk = bytearray()
i = 0
while len(chunk) < 1 << 20:
    chunk += arr(tlv(1, struct.pack(">I", i)), tlv(2, endpoint([10, 0, 0, i & 255], 80)),
                 tlv(3, endpoint([10, 0, 1, i & 255], 443)), tlv(4, struct.pack(">II", i, i + 1)),
                 tlv(5, hop([192, 168, 0, 1], 64)), tlv(5, hop([192, 168, 0, 2], 63)))
    i += 1
out = sys.stdout.buffer
for _ in range(max(1, int(sys.argv[1]) * 1000 * 1000 // len(chunk))):
    out.write(chunk)
PY
}

# framed MEGABYTES: the same flows each in a frame, a megabyte of them
# framed by tlvdump itself and repeated.
framed_chunk=$(mktemp)
lines=$(mktemp)
trap 'rm -f "$framed_chunk" "$lines"' EXIT INT TERM
stream 1 | "$tlvdump" --records --json | "$tlvdump" --from-json --frames > "$framed_chunk"
framed() {
  python3 - "$1" "$framed_chunk" <<'PY'
import sys
chunk = open(sys.argv[2], "rb").read()
out = sys.stdout.buffer
for _ in range(max(1, int(sys.argv[1]) * 1000 * 1000 // len(chunk))):
    out.write(chunk)
PY
}

# run LABEL COMMAND...: the stream (of $source, bare records or frames)
# piped into COMMAND; MB/s and peak memory.
source=stream
run() {
  label=$1
  shift
  start=$(date +%s%N)
  peak=$("$source" "$megabytes" | /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
  end=$(date +%s%N)
  python3 -c "import sys; mb, ns, kb = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]); \
print(f'{sys.argv[1]:<34} {mb:8d} {mb / (ns / 1e9):10.0f} {kb / 1024:10.1f}')" "$label" "$megabytes" "$((end - start))" "$peak"
}

printf '%-34s %8s %10s %10s\n' "tlvdump" MB "MB/s" "peak MB"
run "--records --check" "$tlvdump" --records --check
run "--records --check --schema" "$tlvdump" --records --check --schema "$schema"
run "--records --json --schema" "$tlvdump" --records --json --schema "$schema"
source=framed
run "--frames --check" "$tlvdump" --frames --check
run "--frames --check --schema" "$tlvdump" --frames --check --schema "$schema"
run "--frames --json --schema" "$tlvdump" --frames --json --schema "$schema"
# The JSON Lines of a tenth of the stream, written back as records, bare
# and in frames.
stream $((megabytes / 10 + 1)) | "$tlvdump" --records --json --schema "$schema" > "$lines"
for mode in --records --frames; do
  start=$(date +%s%N)
  peak=$(/usr/bin/time -f %M "$tlvdump" --from-json $mode --schema "$schema" "$lines" 2>&1 >/dev/null | tail -n 1)
  end=$(date +%s%N)
  python3 -c "import sys; mb, ns, kb = int(sys.argv[2]) / 1e6, int(sys.argv[3]), int(sys.argv[4]); \
print(f'{sys.argv[1]:<34} {mb:8.0f} {mb / (ns / 1e9):10.0f} {kb / 1024:10.1f}')" \
    "--from-json $mode --schema" "$(wc -c < "$lines")" "$((end - start))" "$peak"
done
