#!/usr/bin/env bash
# Builds Morvane (Release, in build/) and runs it: ./run.sh [PATH]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$top/scripts/setup.sh" "$top/build" -DCMAKE_BUILD_TYPE=Release
exec "$top/build/morvane" "$@"
