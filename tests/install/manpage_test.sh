#!/usr/bin/env bash
# The manual page: rendered by man and by groff with every warning on and not
# one printed, the usual sections, the version being built, and the same
# options as the program's own --help, in both directions.
# Usage: manpage_test.sh SOURCE_DIR MORVANE_EXECUTABLE VERSION
. "$(dirname "$0")/lib.sh"
src="$1"
morvane="$2"
version="$3"
page="$src/data/morvane.1"
[ -f "$page" ] || fail "no manual page at $page"
need man
need groff
make_tmp

# man-db's seccomp filter cannot start inside some sandboxes.
export MAN_DISABLE_SECCOMP=1 MANWIDTH=80
man --warnings=w -l "$page" > "$tmp/man.txt" 2> "$tmp/man.err" || fail "man -l failed: $(cat "$tmp/man.err")"
[ ! -s "$tmp/man.err" ] || fail "man -l warns: $(cat "$tmp/man.err")"
groff -ww -z -man -Tutf8 "$page" 2> "$tmp/groff.err" || fail "groff failed: $(cat "$tmp/groff.err")"
[ ! -s "$tmp/groff.err" ] || fail "groff -ww warns: $(cat "$tmp/groff.err")"

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^$section\$" "$tmp/man.txt" || fail "the rendered page has no $section section"
done
grep -q "^\.TH MORVANE 1 .*\"Morvane $version\"" "$page" || fail "the .TH line does not name Morvane $version"

# Long options as written in each: "--name" in --help, "\-\-name" in the page.
"$morvane" --help > "$tmp/help.txt" || fail "morvane --help failed"
grep -o -- '--[a-z][a-z-]*' "$tmp/help.txt" | LC_ALL=C sort -u > "$tmp/help.opts"
[ -s "$tmp/help.opts" ] || fail "morvane --help lists no option"
grep -o -- '\\-\\-[a-z][a-z\\-]*' "$page" | sed 's/\\-/-/g; s/-*$//' | LC_ALL=C sort -u > "$tmp/page.opts"
missing="$(LC_ALL=C comm -23 "$tmp/help.opts" "$tmp/page.opts" | tr '\n' ' ')"
[ -z "$missing" ] || fail "options in 'morvane --help' but not in data/morvane.1: $missing"
extra="$(LC_ALL=C comm -13 "$tmp/help.opts" "$tmp/page.opts" | tr '\n' ' ')"
[ -z "$extra" ] || fail "options in data/morvane.1 that 'morvane --help' does not know: $extra"
echo "manual page ok"
