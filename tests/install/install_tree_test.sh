#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR, at the configured prefix and at
# another one given by --prefix: exactly the expected files, the right modes,
# a menu entry whose icon is installed, and an installed program that runs and
# finds its window program.
# Usage: install_tree_test.sh BUILD_DIR CONFIGURED_PREFIX WITH_DESKTOP VERSION
. "$(dirname "$0")/lib.sh"
build="$1"
configured="$2"
desktop="$3"
version="$4"
if [ "$desktop" = 1 ]; then need readelf; fi
make_tmp

check_tree() { # STAGE PREFIX
  local stage="$1" prefix="$2"
  (cd "$stage" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort) > "$tmp/found"
  expected_files "$prefix" "$desktop" > "$tmp/expected"
  same_listing "install at $prefix" "$tmp/expected" "$tmp/found"
  while read -r file; do
    local mode want=644
    mode="$(stat -c %a "$stage$file")"
    case "$file" in
      "$prefix/bin/morvane"|"$prefix/libexec/morvane/morvane-window") want=755 ;;
    esac
    [ "$mode" = "$want" ] || fail "$file has mode $mode, not $want"
  done < "$tmp/found"

  local bin="$stage$prefix/bin/morvane"
  [ "$("$bin" --version)" = "morvane $version" ] || fail "the installed morvane --version says '$("$bin" --version)'"
  "$bin" --help | head -n 1 | grep -q '^Usage: morvane' || fail "the installed morvane --help does not start with its usage"
  # A survey without a display: the report of a small folder.
  mkdir -p "$tmp/tree/sub"
  printf 'abc' > "$tmp/tree/sub/f"
  env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --text --plain "$tmp/tree" | grep -q 'sub.* 3 BYTES' ||
    fail "the installed morvane does not report a 3-byte folder"
  MAN_DISABLE_SECCOMP=1 man -l "$stage$prefix/share/man/man1/morvane.1.gz" 2>/dev/null | grep -q '^EXIT STATUS' ||
    fail "the installed manual page does not render"

  if [ "$desktop" = 1 ]; then
    # The window program is the whole program with Qt; the launcher finds it
    # from its own place, which a stand-in recording its arguments shows.
    local window="$stage$prefix/libexec/morvane/morvane-window"
    [ "$("$window" --version)" = "morvane $version" ] || fail "the installed morvane-window --version says '$("$window" --version)'"
    readelf -d "$window" | grep -q 'NEEDED.*libQt6Widgets' || fail "the installed morvane-window does not link Qt Widgets"
    launcher_starts_window "$bin" "$window" "$tmp/tree"

    local entry="$stage$prefix/share/applications/io.github.morvane.Morvane.desktop" icon
    icon="$(sed -n 's/^Icon=//p' "$entry")"
    [ -f "$stage$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon has no scalable picture"
    # The icon theme takes a picture in an NxN folder to be N pixels square.
    for png in "$stage$prefix"/share/icons/hicolor/*x*/apps/"$icon".png; do
      local folder
      folder="$(basename "$(dirname "$(dirname "$png")")")"
      [ "$(png_size "$png")" = "$folder" ] || fail "$png is $(png_size "$png"), not $folder"
    done
  fi
}

DESTDIR="$tmp/default" cmake --install "$build" > "$tmp/log" || fail "cmake --install failed: $(cat "$tmp/log")"
check_tree "$tmp/default" "$configured"
rm -rf "$tmp/tree"

DESTDIR="$tmp/other" cmake --install "$build" --prefix /opt/morvane > "$tmp/log" || fail "cmake --install --prefix failed: $(cat "$tmp/log")"
check_tree "$tmp/other" /opt/morvane
echo "install tree ok"
