#!/usr/bin/env bash
# The menu entry: valid for desktop-file-validate, in the System/Filesystem
# menu, never a handler for folders, both languages, an icon that exists, and
# a command line that passes the chosen path as a path, never as an option.
# Usage: desktop_entry_test.sh SOURCE_DIR
. "$(dirname "$0")/lib.sh"
src="$1"
entry="$src/data/io.github.morvane.Morvane.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
need desktop-file-validate

out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate reports: $out"

# The value of KEY in the [Desktop Entry] group; empty when missing.
value() {
  awk -v key="$1" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$entry"
}

[ "$(value Type)" = Application ] || fail "Type is not Application"
[ "$(value Categories)" = "System;Filesystem;" ] || fail "Categories is '$(value Categories)', not 'System;Filesystem;'"
! grep -q '^MimeType' "$entry" || fail "the entry declares MimeType= and could become the default program for folders"
for key in Name 'Name[ja]' Comment 'Comment[ja]'; do
  [ -n "$(value "$key")" ] || fail "$key is missing or empty"
done
[ "$(value Comment)" != "$(value 'Comment[ja]')" ] || fail "Comment[ja] is not translated"
# Japanese text, not an English copy: at least one byte outside ASCII.
LC_ALL=C grep -q '^Comment\[ja\]=.*[^ -~]' "$entry" || fail "Comment[ja] holds no Japanese text"

# One field code, %f (one local path), right after "--": a folder whose name
# begins with a dash is still a folder.
exec_line="$(value Exec)"
read -r -a words <<< "$exec_line"
[ "${words[0]}" = morvane ] || fail "Exec starts with '${words[0]}', not morvane"
[ "$(grep -o '%[a-zA-Z]' <<< "$exec_line" | tr -d '\n')" = "%f" ] || fail "Exec '$exec_line' must carry exactly one field code, %f"
[ "${words[-1]}" = "%f" ] && [ "${words[-2]}" = "--" ] || fail "Exec '$exec_line' must end with '-- %f'"
[ "$(value TryExec)" = morvane ] || fail "TryExec is not morvane"

icon="$(value Icon)"
[ -f "$src/data/icons/$icon.svg" ] || fail "Icon=$icon has no data/icons/$icon.svg"
echo "desktop entry ok"
