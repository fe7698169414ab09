#!/bin/sh
# SPDX-License-Identifier: MIT
# tlvdump --check throughput against cat on the same file (target: within
# 3x of cat's time), and tlvdump's peak memory for a check, a listing and a
# conversion.  Usage:
#   bench/tlvdump_throughput.sh [MEGABYTES] [TLVDUMP]
# (default 200 MB, build/x86_64/tools/tlvdump/tlvdump).  Two captures of
# about that size, 16-bit network-order arrays: one of small elements (0 to
# 31 value bytes, the check's worst case: one step per 20 bytes) and one of
# larger ones (64 to 1023 bytes).  Times are the best of seven runs, with
# the file in the page cache.
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-200}
tlvdump=${2:-build/x86_64/tools/tlvdump/tlvdump}
[ -x "$tlvdump" ] || { echo "no $tlvdump: build it first (cmake --build --preset x86_64)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM

# capture FILE MEGABYTES SHORTEST LONGEST
capture() {
  python3 - "$@" <<'PY'
import struct, sys
path, megabytes, shortest, longest = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
chunk, per_chunk = bytearray(), 0
while len(chunk) < 1 << 20:
    length = shortest + (per_chunk * 7919) % (longest - shortest + 1)
    chunk += struct.pack(">HH", per_chunk % 300, length) + bytes((per_chunk + k) & 0xFF for k in range(length))
    per_chunk += 1
chunks = max(1, megabytes * 1000 * 1000 // len(chunk))
with open(path, "wb") as f:
    f.write(struct.pack(">I", chunks * per_chunk))
    for _ in range(chunks):
        f.write(chunk)
PY
}

# Best wall time of seven runs of "$@", in nanoseconds.
best() {
  best_ns=""
  for _ in 1 2 3 4 5 6 7; do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  echo "$best_ns"
}

# Peak resident memory of "$@", in kB.
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

printf '%-22s %8s %12s %12s %10s %14s %14s %14s\n' capture MB "cat MB/s" "check MB/s" "x cat" "check peak MB" "list peak MB" "--to 32 peak MB"
for mix in "small 0 31" "large 64 1023"; do
  set -- $mix
  input=$dir/$1.bin
  capture "$input" "$megabytes" "$2" "$3"
  size=$(wc -c < "$input")
  cat "$input" > /dev/null  # into the page cache
  cat_ns=$(best cat "$input")
  check_ns=$(best "$tlvdump" --check "$input")
  check_kb=$(peak_kb "$tlvdump" --check "$input")
  list_kb=$(peak_kb "$tlvdump" "$input")
  to_kb=$(peak_kb "$tlvdump" --to 32 "$input")
  python3 - "$1 ($2-$3 bytes)" "$size" "$cat_ns" "$check_ns" "$check_kb" "$list_kb" "$to_kb" <<'PY'
import sys
name = sys.argv[1]
size, cat_ns, check_ns, check_kb, list_kb, to_kb = (int(x) for x in sys.argv[2:])
mb = size / 1e6
print(f"{name:<22} {mb:8.0f} {mb / (cat_ns / 1e9):12.0f} {mb / (check_ns / 1e9):12.0f} "
      f"{check_ns / cat_ns:10.2f} {check_kb / 1024:14.0f} {list_kb / 1024:14.0f} {to_kb / 1024:14.0f}")
PY
  rm -f "$input"
done
