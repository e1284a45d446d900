#!/usr/bin/env bash
# The file list's drop copy (the file operation module, as the window runs it
# without the window) against `cp -a`, side by side on one 1 GiB tree of mixed
# sizes (4 x 128 MiB, 256 x 1 MiB, 32,768 x 8 KiB):
#   bench/file_copy_bench.sh BUILD WORK [RUNS]
# BUILD holds bench/backup_copy_bench; WORK is a scratch folder on the disk
# to measure. Runs alternate between the two; best of RUNS (default 3).
set -euo pipefail
build="$1"; work="$2"; runs="${3:-3}"
copy="$build/bench/backup_copy_bench"
src="$work/mixed"
if [ ! -d "$src" ]; then
  mkdir -p "$src/big" "$src/mid"
  for i in 1 2 3 4; do head -c 134217728 /dev/urandom > "$src/big/b$i"; done
  for i in $(seq 1 256); do head -c 1048576 /dev/urandom > "$src/mid/m$i"; done
  for d in $(seq 1 32); do
    mkdir -p "$src/small/s$d"
    for i in $(seq 1 1024); do head -c 8192 /dev/urandom > "$src/small/s$d/f$i"; done
  done
fi
now() { date +%s.%N; }
best_ours=999999; best_cp=999999
for run in $(seq 1 "$runs"); do
  rm -rf "$work/ours" "$work/cp"; mkdir -p "$work/ours" "$work/cp"; sync
  t0=$(now); "$copy" "$src" "$work/ours" >/dev/null; t1=$(now); sync
  t2=$(now); cp -a "$src" "$work/cp/"; t3=$(now); sync
  ours=$(echo "$t1 - $t0" | bc); cpa=$(echo "$t3 - $t2" | bc)
  printf 'run %d: module %.3f s, cp -a %.3f s\n' "$run" "$ours" "$cpa"
  best_ours=$(echo "if ($ours < $best_ours) $ours else $best_ours" | bc)
  best_cp=$(echo "if ($cpa < $best_cp) $cpa else $best_cp" | bc)
done
printf 'best: module %.3f s, cp -a %.3f s: the module at %.0f %% of cp -a speed\n' \
  "$best_ours" "$best_cp" "$(echo "100 * $best_cp / $best_ours" | bc -l)"
rm -rf "$work/ours" "$work/cp"
