#!/bin/bash
# du_ratio.sh MORVANE TREE_DIR [PAIRS]
#
# Hot-cache speed against du: PAIRS (default 7) paired runs, each pair
# `du -s TREE` then `MORVANE --csv=/dev/null TREE` back to back, after one
# warming run of each. Prints every pair and the median of the ratios
# morvane / du (below 1: faster than du), with the median user and system
# times of both.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 MORVANE TREE_DIR [PAIRS]" >&2
    exit 2
fi
morvane=$1
tree=$2
pairs=${3:-7}

# "real user sys" of one run, in seconds.
timed() {
    local out
    out=$( { /usr/bin/env TIMEFORMAT='%R %U %S' bash -c 'time "$@" >/dev/null 2>&1' _ "$@"; } 2>&1 )
    echo "$out" | tail -n1
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

du -s "$tree" >/dev/null 2>&1
"$morvane" --csv=/dev/null "$tree" >/dev/null 2>&1
ratios=() ; dr=() ; mr=() ; du_u=() ; du_s=() ; mo_u=() ; mo_s=()
for ((i = 1; i <= pairs; i++)); do
    read -r d du_user du_sys < <(timed du -s "$tree")
    read -r m m_user m_sys < <(timed "$morvane" --csv=/dev/null "$tree")
    r=$(echo "$m / $d" | bc -l)
    printf 'pair %d: du %.3f s (user %.3f sys %.3f)  morvane %.3f s (user %.3f sys %.3f)  ratio %.3f\n' \
        "$i" "$d" "$du_user" "$du_sys" "$m" "$m_user" "$m_sys" "$r"
    ratios+=("$r"); dr+=("$d"); mr+=("$m"); du_u+=("$du_user"); du_s+=("$du_sys"); mo_u+=("$m_user"); mo_s+=("$m_sys")
done
printf 'median: du %.3f s (user %.3f sys %.3f)  morvane %.3f s (user %.3f sys %.3f)  ratio %.3f\n' \
    "$(median "${dr[@]}")" "$(median "${du_u[@]}")" "$(median "${du_s[@]}")" \
    "$(median "${mr[@]}")" "$(median "${mo_u[@]}")" "$(median "${mo_s[@]}")" "$(median "${ratios[@]}")"
