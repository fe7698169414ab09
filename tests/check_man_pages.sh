#!/bin/sh
# SPDX-License-Identifier: MIT
# Formats every manual page in the directory given and fails on any
# warning (groff -ww), as plain man macros and through tbl as man(1) does.
# The pages are the ones the build wrote: each one's title line names the
# version being built, and nothing is left to fill in.
# Usage: check_man_pages.sh MAN_DIR VERSION
set -eu
status=0
count=0
for page in "$1"/*.[1-9]; do
  count=$((count + 1))
  if ! grep -q "^\.TH [A-Z-]* [1-9] [0-9-]* \"libtlv $2\"" "$page" || grep -q '@TLV_[A-Z]*@' "$page"; then
    echo "$page: its version and date are not filled in:"
    grep -n '^\.TH\|@TLV_[A-Z]*@' "$page"
    status=1
  fi
  for preprocess in "" -t; do
    out=$(groff $preprocess -man -ww -z "$page" 2>&1)
    if [ -n "$out" ]; then
      echo "groff $preprocess -man -ww -z $page:"
      echo "$out"
      status=1
    fi
  done
done
[ $count -gt 0 ] || { echo "no manual pages in $1"; exit 1; }
[ $status -eq 0 ] && echo "$count manual pages format without warnings"
exit $status
