#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source, header, script and build file of the tree names its licence
# on its first line: "SPDX-License-Identifier: MIT" in the file's comment
# syntax, on the second line when the first one must stay first (a "#!"
# line, or a manual page's "'\" t" preprocessor line).
#
# Left out, because they are data that cannot carry a comment or are not
# sources: documentation and plain lists (*.md, *.txt other than
# CMakeLists.txt, LICENSE, VERSION), JSON, images, the abi/ baselines
# (abidw output), the committed fuzz inputs (fuzz/regressions/), the files
# dpkg reads as they are (packaging/debian/), and .gitignore.
# Usage: check_license_lines.sh SOURCE_DIR
set -eu
cd "$1"
if [ -e .git ] && command -v git >/dev/null; then
  files=$(git ls-files --cached --others --exclude-standard)
else
  files=$(find . -path ./build -prune -o -type f -print | sed 's|^\./||')
fi
missing=""
count=0
for f in $files; do
  [ -f "$f" ] || continue   # deleted, not yet committed
  case $f in
    CMakeLists.txt|*/CMakeLists.txt) ;;
    *.md|*.txt|LICENSE|VERSION|*.json|*.png|abi/*.abi|fuzz/regressions/*|packaging/debian/*|.gitignore)
      continue ;;
  esac
  count=$((count + 1))
  head=$(head -n 2 "$f")
  first=${head%%"
"*}
  case $first in
    '#!'*|"'\\\" "*) line=$(printf '%s\n' "$head" | sed -n 2p) ;;
    *) line=$first ;;
  esac
  case $line in
    *"SPDX-License-Identifier: MIT"*) ;;
    *) missing="$missing
  $f" ;;
  esac
done
if [ -n "$missing" ]; then
  echo "files without an SPDX-License-Identifier: MIT line at the top:$missing"
  exit 1
fi
echo "$count files name their licence"
