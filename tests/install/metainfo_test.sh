#!/usr/bin/env bash
# The software-centre metadata: valid for appstreamcli without the network,
# the licences, a release entry for the version being built, the menu entry it
# names, and a screenshot that the repository really holds at the size given.
# Usage: metainfo_test.sh SOURCE_DIR VERSION
. "$(dirname "$0")/lib.sh"
src="$1"
version="$2"
id=io.github.morvane.Morvane
meta="$src/data/$id.metainfo.xml"
[ -f "$meta" ] || fail "no metadata at $meta"
need appstreamcli

out="$(appstreamcli validate --no-net "$meta" 2>&1)" || fail "appstreamcli validate: $out"
# Hints count too (an unknown tag is only a hint); pedantic remarks do not.
! grep -E '^[EWI]:' <<< "$out" || fail "appstreamcli validate has remarks: $out"

grep -q "<id>$id</id>" "$meta" || fail "the component id is not $id"
grep -q '<project_license>MIT</project_license>' "$meta" || fail "project_license is not MIT"
grep -q '<metadata_license>CC0-1.0</metadata_license>' "$meta" || fail "metadata_license is not CC0-1.0"
grep -q '<summary>.' "$meta" || fail "no summary"
grep -q '<description>' "$meta" || fail "no description"

# Releases are listed newest first; the newest must be this version.
newest="$(grep -o '<release [^>]*version="[^"]*"' "$meta" | head -n 1 | sed 's/.*version="\([^"]*\)"/\1/')"
[ "$newest" = "$version" ] || fail "the newest release is '$newest', the project version is $version"

launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$meta")"
[ "$launchable" = "$id.desktop" ] || fail "launchable is '$launchable', not $id.desktop"
[ -f "$src/data/$launchable" ] || fail "the launchable $launchable is not in data/"

# The screenshot's address ends in the repository path of the committed file,
# and its width and height attributes are that file's size.
image="$(grep -o '<image type="source"[^<]*</image>' "$meta" | head -n 1)"
[ -n "$image" ] || fail "no source screenshot image"
url="$(sed 's|.*>\(.*\)</image>|\1|' <<< "$image")"
path="${url#*/main/}"
[ "$path" != "$url" ] && [ -f "$src/$path" ] || fail "the screenshot $url is not the committed file data/screenshots/...: '$path'"
size="$(png_size "$src/$path")"
width="${size%x*}"
height="${size#*x}"
grep -q "width=\"$width\" height=\"$height\"" <<< "$image" || fail "the screenshot is ${width}x$height, the metadata says otherwise: $image"
echo "metadata ok"
