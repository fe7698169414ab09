#!/bin/sh
# SPDX-License-Identifier: MIT
# Compiles the golden schemas and compares the output with the files kept
# in golden/expected: a change of the generator shows as a diff of
# generated code.  After a change that is meant, scripts/update-golden
# writes the new output there.
#   check_golden.sh GOLDEN_DIR WORK_DIR TLVC [ARG...]
set -eu
golden=$1 work=$2
shift 2
rm -rf "$work"
mkdir -p "$work"
"$@" -o "$work" "$golden"/*.tlv
status=0
for expected in "$golden"/expected/*; do
    name=$(basename "$expected")
    if [ ! -f "$work/$name" ]; then
        echo "tlvc no longer writes $name"
        status=1
    elif ! diff -u "$expected" "$work/$name"; then
        status=1
    fi
done
for written in "$work"/*; do
    [ -f "$golden/expected/$(basename "$written")" ] || {
        echo "$(basename "$written") is not kept in $golden/expected"
        status=1
    }
done
[ $status -eq 0 ] || echo "generated code changed: if meant, run scripts/update-golden"
exit $status
