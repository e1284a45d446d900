#!/usr/bin/env bash
# The Debian package built by CPack, read back with dpkg-deb: name, version,
# architecture, run-time dependencies, exactly the expected files under /usr
# with root ownership and the right modes. Then installed into and purged from
# a private dpkg root, which must leave no file behind.
# Usage: deb_package_test.sh BUILD_DIR WITH_DESKTOP VERSION
. "$(dirname "$0")/lib.sh"
build="$1"
desktop="$2"
version="$3"
command -v dpkg-deb >/dev/null 2>&1 || skip "no dpkg-deb: not a Debian system"
need cpack
need dpkg-shlibdeps
make_tmp

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" > "$tmp/log" 2>&1 || fail "cpack -G DEB failed: $(cat "$tmp/log")"
arch="$(dpkg --print-architecture)"
deb="$tmp/out/morvane_${version}_$arch.deb"
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$tmp/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = morvane ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Package names of Depends, one a line.
field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | LC_ALL=C sort -u > "$tmp/depends"
want=(libc6 libstdc++6)
unwanted=()
if [ "$desktop" = 1 ]; then
  want+=(libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic)
else
  unwanted+=(libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic)
fi
for p in "${want[@]}"; do
  grep -qx "$p" "$tmp/depends" || fail "Depends lacks $p: $(field Depends)"
done
for p in "${unwanted[@]}"; do
  ! grep -qx "$p" "$tmp/depends" || fail "a build without the window depends on $p: $(field Depends)"
done

if [ "$desktop" = 1 ]; then
  field Recommends | tr ',' '\n' | grep -q '^ *xdg-utils$' || fail "Recommends lacks xdg-utils: $(field Recommends)"
fi

# "-rw-r--r-- root/root 1079 2026-12-13 03:02 ./usr/share/..." for every entry.
dpkg-deb -c "$deb" > "$tmp/contents"
grep -v '^d' "$tmp/contents" | awk '{ print $6 }' | sed 's|^\.||' | LC_ALL=C sort > "$tmp/found"
expected_files /usr "$desktop" > "$tmp/expected"
same_listing "the package" "$tmp/expected" "$tmp/found"
while read -r perms owner _ _ _ name; do
  [ "$owner" = root/root ] || fail "$name is owned by $owner"
  case "$name" in
    ./usr/bin/morvane|./usr/libexec/morvane/morvane-window) want_perms=-rwxr-xr-x ;;
    */) want_perms=drwxr-xr-x ;;
    *) want_perms=-rw-r--r-- ;;
  esac
  [ "$perms" = "$want_perms" ] || fail "$name has $perms, not $want_perms"
done < "$tmp/contents"

# Install and purge in a private dpkg root (dependencies are not there).
root="$tmp/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: > "$root/var/lib/dpkg/status"
dpkgr=(dpkg --root="$root" --force-not-root --force-depends --log=/dev/null)
"${dpkgr[@]}" -i "$deb" > "$tmp/log" 2>&1 || fail "dpkg -i failed: $(cat "$tmp/log")"
[ "$("$root/usr/bin/morvane" --version)" = "morvane $version" ] || fail "the packaged morvane does not run"
if [ "$desktop" = 1 ]; then
  window="$root/usr/libexec/morvane/morvane-window"
  [ "$("$window" --version)" = "morvane $version" ] || fail "the packaged morvane-window does not run"
  # The packaged launcher starts it.
  launcher_starts_window "$root/usr/bin/morvane" "$window" "$tmp"
fi
"${dpkgr[@]}" -P morvane > "$tmp/log" 2>&1 || fail "dpkg -P failed: $(cat "$tmp/log")"
left="$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)"
[ -z "$left" ] || fail "purging the package left files behind: $left"
[ -z "$(find "$root/usr" -mindepth 1 2>/dev/null)" ] || fail "purging the package left folders in /usr: $(find "$root/usr" -mindepth 1)"
echo "package ok"
