#!/bin/sh
# SPDX-License-Identifier: MIT
# Compares the built library with the ABI baseline of the last release
# (abi/, written by scripts/update-abi-baseline) and fails on any change to
# what the baseline holds.
#
# abidiff's exit status is a bit set: 1 an error, 2 a usage error, 4 an ABI
# change, 8 an incompatible change (a removed function or variable).  New
# functions and variables are what a minor release adds, so they are left
# out of the comparison (--no-added-syms).  Every other change it still
# reports (bit 4) is one to a type that callers compile into their own code:
# template tables are declared by the application in the library's layout,
# and the iterator record lives in the caller's memory, so a changed member
# breaks programs built against the release.  Both bits fail the test.
# abidiff follows the types that the exported functions and variables
# reach; the table entries, which follow a table's header in memory and
# which no declaration names, are held to their layout by the size checks
# in tlv/template.h and by tests/engine/test_table.cpp.
# A stripped library (a packaged one) is compared through its detached
# debug information: DEBUG_DIR is the root of a /usr/lib/debug tree.
# Usage: check_abi.sh BASELINE LIBRARY [DEBUG_DIR]
set -eu
baseline=$1
lib=$2
command -v abidiff >/dev/null || { echo "abidiff not found (Debian: apt-get install abigail-tools)"; exit 1; }
set +e
report=$(abidiff --no-added-syms --exported-interfaces-only ${3:+--debug-info-dir2 "$3"} \
         "$baseline" "$lib" 2>&1)
status=$?
set -e
if [ $status -eq 0 ]; then
  echo "$(basename "$lib") keeps the ABI of $(basename "$baseline")"
  exit 0
fi
echo "$report"
if [ $((status & 3)) -ne 0 ]; then
  echo "abidiff could not compare $lib with $baseline (exit status $status)"
elif [ $((status & 8)) -ne 0 ]; then
  echo "incompatible ABI change: a function or variable of the last release is gone"
else
  echo "ABI change: a type of the last release's interface is different"
fi
echo "A change that is meant (a new major version) comes with a new SONAME; see"
echo "scripts/update-abi-baseline for writing the baseline of a new release."
exit 1
