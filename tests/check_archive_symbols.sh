#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the symbols of the static library: it defines every symbol of the
# export list, and every global symbol it defines is the library's own: a C
# name with one of its prefixes (tlv_, tlv32_, tlvu_) or a C++ name in its
# namespace tlv:: (mangled _ZN3tlv..., also for const members, local
# statics and their guards).  Internal functions are global in the archive
# (hidden visibility only keeps them out of a shared library), so a name
# outside those prefixes could clash with a program's own.  The names the
# compiler adds (the i386 PIC thunks __x86.get_pc_thunk.*, AddressSanitizer's
# __odr_asan.* markers) are the toolchain's, not the library's.
# Usage: check_archive_symbols.sh NM ARCHIVE EXPECTED_LIST (NM: the target's nm)
set -eu
nm=$1
archive=$2
expected=$3
tmp=${TMPDIR:-/tmp}/tlv_archive.$$
trap 'rm -f "$tmp".*' EXIT
# "ADDRESS TYPE NAME"; the member headers ("file.o:") and blank lines have
# no type field.
"$nm" -g --defined-only "$archive" | sed -n 's/^[0-9a-fA-F]* *[A-Za-z] //p' | sort -u > "$tmp.defined"
status=0
if grep -Ev '^(tlv_|tlv32_|tlvu_|_Z(GV)?Z?NK?3tlv|__x86\.get_pc_thunk\.|__odr_asan\.)' \
     "$tmp.defined" > "$tmp.foreign"; then
  echo "$archive defines global symbols outside the library's prefixes:"
  sed 's/^/  /' "$tmp.foreign"
  status=1
fi
sort -u "$expected" | comm -23 - "$tmp.defined" > "$tmp.missing"
if [ -s "$tmp.missing" ]; then
  echo "$archive lacks exported symbols of $expected:"
  sed 's/^/  /' "$tmp.missing"
  status=1
fi
[ $status -eq 0 ] && echo "$(basename "$archive"): $(wc -l < "$tmp.defined") global symbols, all the library's own, the $(wc -l < "$expected") exported ones among them"
exit $status
