#!/bin/bash
# The backup simulation's timings against their yardsticks, on this machine:
#   1. the backup survey of TREE (command line, overwrite check off) against
#      the command line's ordinary survey of TREE;
#   2. the same with the overwrite check against a destination that holds a
#      full copy of TREE;
#   3. the backup copy of a 1 GiB tree of mixed file sizes against `cp -a`.
# Hot caches, best of RUNS. Needs about 3 GiB free below WORK.
#   bash bench/backup_bench.sh BUILD TREE WORK [RUNS]
set -euo pipefail
build=$1 tree=$2 work=$3 runs=${4:-3}
morvane=$build/morvane
mkdir -p "$work"

best() { # best wall-clock seconds of RUNS runs of "$@"
    local best=
    for _ in $(seq "$runs"); do
        local s e t
        s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

"$morvane" --csv=/dev/null "$tree" >/dev/null 2>&1 || true # warm the cache
survey=$(best "$morvane" --csv=/dev/null "$tree")
mkdir -p "$work/empty-dest"
backup=$(best "$morvane" --backup-to="$work/empty-dest" --dest-cluster-size=4096 "$tree")
if [ ! -d "$work/full-dest/$(basename "$tree")" ]; then
    mkdir -p "$work/full-dest"
    cp -a "$tree" "$work/full-dest/"
fi
checked=$(best "$morvane" --backup-to="$work/full-dest" --dest-cluster-size=4096 --overwrite-check "$tree")
printf 'survey (command line)            %8.3f s\n' "$survey"
printf 'backup survey, no overwrite check %8.3f s  (%.2f x)\n' "$backup" "$(echo "$backup / $survey" | bc -l)"
printf 'backup survey, overwrite check    %8.3f s  (%.2f x)\n' "$checked" "$(echo "$checked / $survey" | bc -l)"

# 1 GiB of mixed sizes: 4 x 128 MiB, 256 x 1 MiB, 32768 x 8 KiB (random data).
src=$work/copy-src
if [ ! -d "$src" ]; then
    mkdir -p "$src/big" "$src/mid"
    for i in 1 2 3 4; do head -c $((128 << 20)) /dev/urandom >"$src/big/b$i"; done
    for i in $(seq 256); do head -c $((1 << 20)) /dev/urandom >"$src/mid/m$i"; done
    python3 - "$src/small" <<'PY'
import os, sys
root = sys.argv[1]
data = os.urandom(8192)
for d in range(256):
    os.makedirs(f"{root}/d{d}", exist_ok=True)
    for f in range(128):
        with open(f"{root}/d{d}/f{f}", "wb") as out:
            out.write(data)
PY
fi
copy_ours() { rm -rf "$work/ours"; mkdir -p "$work/ours"; sync; "$build/bench/backup_copy_bench" "$src" "$work/ours"; }
copy_cp() { rm -rf "$work/cp"; mkdir -p "$work/cp"; sync; cp -a "$src" "$work/cp/"; }
ours=$(best copy_ours)
cp_time=$(best copy_cp)
printf 'backup copy (1 GiB)               %8.3f s\n' "$ours"
printf 'cp -a (1 GiB)                     %8.3f s  (backup copy at %.0f %% of cp -a speed)\n' "$cp_time" \
    "$(echo "100 * $cp_time / $ours" | bc -l)"
rm -rf "$work/ours" "$work/cp"
