#!/usr/bin/env bash
# Installs what Morvane needs to build and test (Debian 12), then configures
# and builds into the folder given as $1 with the CMake options that follow.
set -euo pipefail

# A build without the window (-DMORVANE_GUI=OFF) needs no Qt, Japanese font
# or icon theme; the desktop's file tools stay for the file-manager action
# tests.
gui=1
for arg in "${@:2}"; do
  case "$arg" in -DMORVANE_GUI=OFF|-DMORVANE_GUI:BOOL=OFF) gui=0 ;; -DMORVANE_GUI=ON|-DMORVANE_GUI:BOOL=ON) gui=1 ;; esac
done
packages=(libgtest-dev libbenchmark-dev cmake ninja-build g++ binutils desktop-file-utils xdg-utils libglib2.0-bin
          dpkg-dev man-db groff-base shared-mime-info)
if [ "$gui" = 1 ]; then
  packages+=(qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-ipafont-gothic appstream adwaita-icon-theme)
fi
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
