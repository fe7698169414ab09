#!/bin/sh
# SPDX-License-Identifier: MIT
# Keeps the Debian symbols file in step with the exported interface: it
# names exactly the symbols of the export list, and no symbol is said to
# come from a version later than the one being built.
# Usage: check_debian_symbols.sh SYMBOLS_FILE EXPORTED_LIST PROJECT_VERSION
set -eu
symbols=$1
exported=$2
version=$3
tmp=${TMPDIR:-/tmp}/tlv_symbols.$$
trap 'rm -f "$tmp".*' EXIT
sed -n 's/^ \([^@ ]*\)@Base .*/\1/p' "$symbols" | sort > "$tmp.listed"
sort -u "$exported" > "$tmp.exported"
if ! cmp -s "$tmp.listed" "$tmp.exported"; then
  echo "$symbols and $exported name different symbols (< symbols file, > export list):"
  diff "$tmp.listed" "$tmp.exported" || true
  echo "A new symbol gets a line \" name@Base VERSION\" with the version that introduces it."
  exit 1
fi
status=0
while read -r name since; do
  if dpkg --compare-versions "$since" gt "$version"; then
    echo "$name is listed as introduced in $since, after the version being built ($version)"
    status=1
  fi
done <<LIST
$(sed -n 's/^ \([^@ ]*\)@Base \([^ ]*\).*/\1 \2/p' "$symbols")
LIST
[ $status -eq 0 ] && echo "symbols file lists the $(wc -l < "$tmp.exported") exported symbols"
exit $status
