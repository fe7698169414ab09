#!/bin/sh
# tlvdump --check throughput against cat on the same file, and the peak
# memory of --check and of a listing.  Usage:
#   bench/tlvdump_throughput.sh [MEGABYTES] [TLVDUMP]
# (default 200 MB, build/x86_64/tools/tlvdump/tlvdump).  The input is a
# 16-bit network-order array of elements with 0 to 31 value bytes; the
# figures are the best of three runs, with the file in the page cache.
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-200}
tlvdump=${2:-build/x86_64/tools/tlvdump/tlvdump}
[ -x "$tlvdump" ] || { echo "no $tlvdump: build it first (cmake --build --preset x86_64)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM
input=$dir/capture.bin

python3 - "$input" "$megabytes" <<'PY'
import struct, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
target = megabytes * 1000 * 1000
chunk = bytearray()
for i in range(4096):
    length = i % 32
    chunk += struct.pack(">HH", i % 300, length) + bytes((i + k) & 0xFF for k in range(length))
per_chunk = 4096
chunks = max(1, (target - 4) // len(chunk))
with open(path, "wb") as f:
    f.write(struct.pack(">I", chunks * per_chunk))
    for _ in range(chunks):
        f.write(chunk)
PY

size=$(wc -c < "$input")
cat "$input" > /dev/null  # into the page cache

# Best wall time of three runs of "$@", in nanoseconds.
best() {
  best_ns=""
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  echo "$best_ns"
}

cat_ns=$(best cat "$input")
check_ns=$(best "$tlvdump" --check "$input")
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
check_kb=$(peak_kb "$tlvdump" --check "$input")
list_kb=$(peak_kb "$tlvdump" "$input")

python3 - "$size" "$cat_ns" "$check_ns" "$check_kb" "$list_kb" <<'PY'
import sys
size, cat_ns, check_ns, check_kb, list_kb = (int(x) for x in sys.argv[1:])
mb = size / 1e6
cat_rate, check_rate = mb / (cat_ns / 1e9), mb / (check_ns / 1e9)
print(f"input                 {mb:.0f} MB")
print(f"cat                   {cat_rate:8.0f} MB/s")
print(f"tlvdump --check       {check_rate:8.0f} MB/s  ({cat_ns and check_ns / cat_ns:.2f}x the time of cat; target 3x)")
print(f"peak memory --check   {check_kb / 1024:8.0f} MB")
print(f"peak memory listing   {list_kb / 1024:8.0f} MB")
PY
