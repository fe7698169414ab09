#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs tlvc on every schema of a case file (accepted_schemas.txt, plus a
# chain of 65 messages held by value, the deepest the tables allow) and
# compiles all their output, in one translation unit, with each compiler
# installed for i386, x86-64, armhf and s390x: as C99 (pedantic), as GNU
# C99 (which defines linux, unix, i386) and as C++17, warnings as errors.
#   check_accepted_schemas.sh CASES WORK_DIR INCLUDE_DIRS TLVC [ARG...]
# INCLUDE_DIRS is a colon-separated list; TLVC [ARG...] runs tlvc (behind
# an emulator in cross builds).
set -eu
cases=$1 work=$2 include_dirs=$3
shift 3

rm -rf "$work"
mkdir -p "$work/schemas"
awk -v dir="$work/schemas" '
    /^=== / { file = dir "/" $2 ".tlv"; next }
    /^#/ { next }
    file != "" { print > file }' "$cases"
{
    i=64
    echo "message cm64 { u8 leaf = 1; }"
    while [ $i -gt 0 ]; do
        echo "message cm$((i - 1)) { cm$i inner = 1; }"
        i=$((i - 1))
    done
} > "$work/schemas/chain65.tlv"

"$@" -o "$work" "$work"/schemas/*.tlv
for schema in "$work"/schemas/*.tlv; do
    name=$(basename "$schema" .tlv)
    echo "#include \"$name.tlv.c\""
done > "$work/all.c"

includes="-I$work"
old_ifs=$IFS
IFS=:
for dir in $include_dirs; do includes="$includes -I$dir"; done
IFS=$old_ifs
warnings="-Wall -Wextra -Werror -Wpedantic -Wshadow -Wcast-qual -Wformat=2 -Wundef"

# One compiler, three languages; its messages go to WORK/NAME.log.
compile() {
    name=$1 cc=$2 cxx=$3
    log="$work/$name.log"
    : > "$log"
    # shellcheck disable=SC2086
    $cc -fsyntax-only -std=c99 $warnings -Wstrict-prototypes -Wmissing-prototypes $includes \
        "$work/all.c" >> "$log" 2>&1 || echo "$name C99" >> "$work/failed"
    # shellcheck disable=SC2086
    $cc -fsyntax-only -std=gnu99 $warnings $includes "$work/all.c" >> "$log" 2>&1 ||
        echo "$name GNU C99" >> "$work/failed"
    # shellcheck disable=SC2086
    $cxx -x c++ -fsyntax-only -std=c++17 $warnings -Wold-style-cast $includes "$work/all.c" \
        >> "$log" 2>&1 || echo "$name C++17" >> "$work/failed"
}

: > "$work/failed"
ran=""
for target in "i386:gcc -m32:g++ -m32" "x86-64:gcc:g++" \
              "armhf:arm-linux-gnueabihf-gcc:arm-linux-gnueabihf-g++" \
              "s390x:s390x-linux-gnu-gcc:s390x-linux-gnu-g++"; do
    name=${target%%:*}
    rest=${target#*:}
    cc=${rest%%:*}
    cxx=${rest#*:}
    if ! command -v "${cc%% *}" > /dev/null || ! command -v "${cxx%% *}" > /dev/null; then
        echo "no compiler for $name: skipped"
        continue
    fi
    compile "$name" "$cc" "$cxx" &
    ran="$ran $name"
done
wait
echo "compiled for:$ran"
if [ -s "$work/failed" ]; then
    echo "the output does not compile for:"
    cat "$work/failed"
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "== $log"; head -40 "$log"; }
    done
    exit 1
fi
