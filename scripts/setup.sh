#!/usr/bin/env bash
# Installs what Morvane needs to build and test (Debian 12), then configures
# and builds into the folder given as $1 with the CMake options that follow.
set -euo pipefail

packages=(qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-ipafont-gothic
          libgtest-dev libbenchmark-dev cmake ninja-build g++ desktop-file-utils xdg-utils libglib2.0-bin
          appstream dpkg-dev man-db groff-base adwaita-icon-theme shared-mime-info)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"; shift
cmake -S "$top" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"
