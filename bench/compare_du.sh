#!/bin/bash
# compare_du.sh BUILD_DIR TREE_DIR [RUNS]
#
# Times a Morvane survey of TREE_DIR against `du -s TREE_DIR`, side by side:
#   hot:  each command runs once to warm the caches, then the best of RUNS
#         (default 3) runs is taken;
#   cold: the page, dentry and inode caches are dropped before every run
#         (needs a writable /proc/sys/vm/drop_caches, i.e. root); best of RUNS.
# Then the peak resident set of a survey with every file shown, minus that of
# a survey of an empty folder, per record (and per record beyond the bytes of
# the names).
#
# The survey command is `BUILD_DIR/morvane --csv=/dev/null TREE_DIR` when that
# program knows --csv; otherwise `BUILD_DIR/bench/scan_bench --once TREE_DIR`,
# which runs the same scanner into a document. Builds nothing: build morvane
# or scan_bench (and gen_tree for the tree) first.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR TREE_DIR [RUNS]" >&2
    exit 2
fi
build=$1
tree=$2
runs=${3:-3}

if [ ! -d "$tree" ]; then
    echo "no tree at $tree (make it with: $build/bench/gen_tree $tree)" >&2
    exit 1
fi

if [ -x "$build/morvane" ] && "$build/morvane" --help 2>&1 | grep -q -- '--csv'; then
    tool=("$build/morvane" --csv=/dev/null)
    files_flag=--files
elif [ -x "$build/bench/scan_bench" ]; then
    tool=("$build/bench/scan_bench" --once)
    files_flag=--files
else
    echo "neither $build/morvane (with --csv) nor $build/bench/scan_bench exists" >&2
    exit 1
fi
echo "survey command: ${tool[*]} TREE"
echo "tree: $tree"

# Seconds taken by one run of "$@" (output discarded).
elapsed() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

min() { printf '%s\n' "$@" | sort -g | head -n1; }

drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches 2>/dev/null
}

report() { # label du_seconds tool_seconds
    printf '%-5s du -s %7.3f s   morvane %7.3f s   ratio %.3f\n' "$1" "$2" "$3" "$(echo "$3 / $2" | bc -l)"
}

# Hot cache.
elapsed du -s "$tree" >/dev/null
elapsed "${tool[@]}" "$tree" >/dev/null
du_times=()
tool_times=()
for ((i = 0; i < runs; i++)); do
    du_times+=("$(elapsed du -s "$tree")")
    tool_times+=("$(elapsed "${tool[@]}" "$tree")")
done
report hot "$(min "${du_times[@]}")" "$(min "${tool_times[@]}")"

# Cold cache.
if (sync; echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
    du_times=()
    tool_times=()
    for ((i = 0; i < runs; i++)); do
        drop_caches
        du_times+=("$(elapsed du -s "$tree")")
        drop_caches
        tool_times+=("$(elapsed "${tool[@]}" "$tree")")
    done
    report cold "$(min "${du_times[@]}")" "$(min "${tool_times[@]}")"
else
    echo "cold  cannot be measured: /proc/sys/vm/drop_caches is not writable (run as root)"
fi

# Peak memory with every file shown, against a survey of an empty folder.
peak_kib() { # command...
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f '%M' -o /dev/fd/3 "$@" 3>&1 >/dev/null 2>/dev/null | tail -n1
    else
        # No GNU time: poll VmHWM of the process until it ends.
        "$@" >/dev/null 2>&1 &
        local pid=$! hwm=0 v
        while kill -0 "$pid" 2>/dev/null; do
            v=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null)
            [ -n "$v" ] && hwm=$v
            sleep 0.02
        done
        wait "$pid"
        echo "$hwm"
    fi
}
empty=$(mktemp -d)
base=$(peak_kib "${tool[@]}" "$files_flag" "$empty")
full=$(peak_kib "${tool[@]}" "$files_flag" "$tree")
rmdir "$empty"
records=$(find "$tree" | wc -l)
name_bytes=$(find "$tree" -mindepth 1 -printf '%f' | wc -c)
growth=$(((full - base) * 1024))
printf 'memory peak %d KiB, empty-folder survey %d KiB, growth %d bytes\n' "$full" "$base" "$growth"
printf 'memory %d records: %.1f bytes per record, %.1f bytes per record beyond the %d name bytes\n' \
    "$records" "$(echo "$growth / $records" | bc -l)" "$(echo "($growth - $name_bytes) / $records" | bc -l)" \
    "$name_bytes"
