#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time, one after another, starting
# from the committed corpus, and prints executions per second for each.
#
#   tests/fuzz/run_fuzzers.sh [seconds per target] [target ...]
#
# Needs the fuzz build:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DRINK_FUZZ=ON
#   cmake --build build-fuzz --target rink_fuzzers -j2
# FUZZ_BUILD names another build directory. New inputs go to
# <build>/fuzz-corpus/<target>, crashes to <build>/fuzz-artifacts/<target>/;
# the committed corpus is only read. Exits 1 when any target found a crash.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${FUZZ_BUILD:-$repo/build-fuzz}"
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$bin" ] && targets+=("$(basename "$bin" | sed 's/^fuzz_//')")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/tests/fuzz (build with -DRINK_FUZZ=ON)" >&2
  exit 2
fi

status=0
summary=()
for t in "${targets[@]}"; do
  bin="$build/tests/fuzz/fuzz_$t"
  work="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1
        -artifact_prefix="$artifacts")
  [ -f "$here/dict/$t.dict" ] && args+=(-dict="$here/dict/$t.dict")
  seeds=()
  [ -d "$here/corpus/$t" ] && seeds+=("$here/corpus/$t")
  [ -d "$here/regressions/$t" ] && seeds+=("$here/regressions/$t")
  log="$build/fuzz-artifacts/$t.log"
  echo "=== fuzz_$t for ${seconds}s ==="
  start=$(date +%s)
  "$bin" "${args[@]}" "$work" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  end=$(date +%s)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  runs=${runs:-0}
  elapsed=$((end - start))
  rate=$((runs / (elapsed > 0 ? elapsed : 1)))
  result=ok
  if [ $rc -ne 0 ]; then
    result="FAILED (see $log)"
    status=1
    tail -40 "$log"
  fi
  summary+=("$(printf '%-10s %6ss %12s execs %9s/s  cov %-6s %s' "$t" "$elapsed" "$runs" "$rate" "${cov:-?}" "$result")")
done
echo
echo "target      time      executions     per second  coverage"
printf '%s\n' "${summary[@]}"
exit $status
