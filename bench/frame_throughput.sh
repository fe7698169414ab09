#!/bin/sh
# SPDX-License-Identifier: MIT
# The frame reader's throughput against cat and against a loop that only
# computes CRC-32C over the same bytes (target: the reader within 1.5x of
# the CRC loop).  Usage:
#   bench/frame_throughput.sh [MEGABYTES] [TLV_FRAME_BENCH]
# (default 200 MB, build/bench/bench/tlv_frame_bench).  Two framed streams
# of about that size: records of 16 to 64 bytes and of 64 to 1023 bytes.
# The file is read from the page cache; every time is the best of seven.
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-200}
bench=${2:-build/bench/bench/tlv_frame_bench}
[ -x "$bench" ] || { echo "no $bench: build it first (cmake --build --preset bench)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM

best() { # best wall time of seven runs of "$@", in ns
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

printf '%-16s %6s %9s %9s %9s %9s %9s %12s %12s\n' records MB "cat" "CRC mem" "reader mem" \
  "read+CRC" "reader fd" "mem x CRC" "fd x cat"
for mix in "16 64" "64 1023"; do
  set -- $mix
  input=$dir/frames.bin
  "$bench" write "$input" "$megabytes" "$1" "$2"
  cat "$input" > /dev/null
  cat_ns=$(best cat "$input")
  set -- "$1-$2 bytes" "$cat_ns" $("$bench" time "$input")
  python3 - "$@" <<'PY'
import sys
name, cat_ns, size, crc_mem, reader_mem, crc_fd, reader_fd = sys.argv[1], *map(int, sys.argv[2:])
mb = size / 1e6
rate = lambda ns: mb / (ns / 1e9)
print(f"{name:<16} {mb:6.0f} {rate(cat_ns):9.0f} {rate(crc_mem):9.0f} {rate(reader_mem):9.0f} "
      f"{rate(crc_fd):9.0f} {rate(reader_fd):9.0f} {reader_mem / crc_mem:11.2f}x {reader_fd / cat_ns:11.2f}x")
PY
  rm -f "$input"
done
