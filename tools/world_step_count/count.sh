#!/bin/sh
# Instructions per world_step tick, counted by callgrind (exact and repeatable,
# unlike times on a shared machine).
#   tools/world_step_count/count.sh [build dir] [skaters] [idle|skating] [ticks]
build=${1:-build}
skaters=${2:-16}
motion=${3:-idle}
ticks=${4:-100}
out=$(mktemp /tmp/world_step_count.XXXXXX)
valgrind --tool=callgrind --toggle-collect=counted_ticks --callgrind-out-file="$out" \
    "$build/run/world_step_count" "$skaters" "$motion" "$ticks" 2>/dev/null || exit 1
total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
rm -f "$out"
echo "world_step, $skaters skaters $motion: $total instructions in $ticks ticks, $((total / ticks)) per tick"
