# Shared by the installation tests (sourced). A failed check prints why and
# ends the test with status 1; a tool that cannot exist on this system (no
# dpkg outside Debian) ends it with status 77, which ctest shows as skipped.
set -euo pipefail
export LC_ALL=C.UTF-8

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
need() { command -v "$1" >/dev/null 2>&1 || fail "$1 is missing (scripts/setup.sh installs it)"; }

# Creates $tmp, removed when the test ends.
make_tmp() {
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
}

# The files an installation holds below PREFIX, one absolute path a line,
# sorted: expected_files.txt read for a build with (1) or without (0) the
# window.
expected_files() { # PREFIX WITH_DESKTOP
  local prefix="$1" desktop="$2" first rest
  while read -r first rest; do
    case "$first" in ''|'#'*) continue ;; esac
    if [ "$first" != desktop ]; then
      echo "$prefix/$first"
    elif [ "$desktop" = 1 ]; then
      echo "$prefix/$rest"
    fi
  done < "$(dirname "${BASH_SOURCE[0]}")/expected_files.txt" | LC_ALL=C sort
}

# Compares two sorted listings; prints both differences on failure.
same_listing() { # WHAT EXPECTED_FILE ACTUAL_FILE
  if ! diff -u "$2" "$3" >&2; then
    fail "$1: the files differ from the expected list (- expected, + found)"
  fi
}

# Replaces the window program WINDOW by a stand-in that records how it was
# started, runs LAUNCHER on FOLDER as with a display, and fails unless the
# launcher handed over to WINDOW with the same arguments.
launcher_starts_window() { # LAUNCHER WINDOW FOLDER
  local launcher="$1" window="$2" folder="$3" status=0
  printf '#!/bin/sh\nprintf "%%s|" "$0" "$@" > "%s"\nexit 7\n' "$tmp/record" > "$window"
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:0 "$launcher" -- "$folder" > /dev/null 2>&1 || status=$?
  [ "$status" = 7 ] && [ "$(cat "$tmp/record" 2>/dev/null)" = "$window|--|$folder|" ] ||
    fail "$launcher did not start $window (status $status, it recorded '$(cat "$tmp/record" 2>/dev/null)')"
  rm -f "$tmp/record"
}

# "WIDTHxHEIGHT" of a PNG file from its header; fails on anything else.
png_size() { # FILE
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$1 is not a PNG file"
  local w0 w1 w2 w3 h0 h1 h2 h3
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 ))x$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))"
}
