#!/usr/bin/env bash
# The programs named link no Qt library: their dynamic sections, read with
# readelf, name libraries (the C++ run-time at least) but none of Qt's.
# Usage: no_qt_test.sh PROGRAM...
set -euo pipefail
export LC_ALL=C
command -v readelf >/dev/null 2>&1 || { echo "FAIL: readelf is missing (binutils)" >&2; exit 1; }
[ $# -gt 0 ] || { echo "FAIL: no program named" >&2; exit 1; }
for program in "$@"; do
  needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')" ||
    { echo "FAIL: readelf cannot read $program" >&2; exit 1; }
  grep -q '^libstdc++' <<< "$needed" ||
    { echo "FAIL: $program names no libstdc++; readelf -d said: $needed" >&2; exit 1; }
  if grep -i 'qt' <<< "$needed" >&2; then
    echo "FAIL: $program needs the Qt libraries above" >&2
    exit 1
  fi
done
echo "no Qt in: $*"
