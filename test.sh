#!/usr/bin/env bash
# Builds Morvane with its tests and runs the whole suite; arguments go to ctest.
# MORVANE_BUILD_DIR: the build folder (default build/ in the source tree).
# MORVANE_CMAKE_OPTIONS: more CMake options, split at blanks.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${MORVANE_BUILD_DIR:-$top/build}"
read -r -a options <<< "${MORVANE_CMAKE_OPTIONS:-}"
"$top/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "$build"
# A hung test fails after five minutes instead of holding up the suite.
ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
