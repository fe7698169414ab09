#!/bin/sh
# SPDX-License-Identifier: MIT
# Formats every manual page in the directory given and fails on any
# warning (groff -ww), as plain man macros and through tbl as man(1) does.
# Usage: check_man_pages.sh MAN_DIR
set -eu
status=0
count=0
for page in "$1"/*.[1-9]; do
  count=$((count + 1))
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
