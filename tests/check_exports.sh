#!/bin/sh
# SPDX-License-Identifier: MIT
# Compares the dynamic symbols that a shared library defines with a list.
# Usage: check_exports.sh NM LIBRARY EXPECTED_LIST (NM: the target's nm)
set -eu
nm=$1
lib=$2
expected=$3
actual=$("$nm" -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort -u)
if [ "$actual" = "$(sort -u "$expected")" ]; then
  echo "exports match $(wc -l < "$expected") listed symbols"
  exit 0
fi
echo "exported symbols differ from $expected (< expected, > exported):"
sort -u "$expected" > "${TMPDIR:-/tmp}/tlv_expected.$$"
printf "%s\n" "$actual" | diff "${TMPDIR:-/tmp}/tlv_expected.$$" - || true
rm -f "${TMPDIR:-/tmp}/tlv_expected.$$"
exit 1
