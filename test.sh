#!/usr/bin/env bash
# Builds Morvane with its tests (in build/) and runs the whole suite.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$top/scripts/setup.sh" "$top/build" -DCMAKE_BUILD_TYPE=Release
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "$top/build"
ctest --output-on-failure -j "$(nproc)" "$@"
