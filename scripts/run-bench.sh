#!/usr/bin/env bash
# Runs every benchmark program of a Release build (<build>/bench/*_bench) with a short
# minimum time per benchmark, then the hot-update benchmark (bench/hot-update.sh, which
# skips when nginx or aria2c is missing), so the whole run stays under two minutes, and
# repeats the ratio lines of all of them at the end. Ratios below their goal do not fail
# the run; a program that crashes does.
#   scripts/run-bench.sh build/release
#   MOON_BENCH_MIN_TIME=0.5 scripts/run-bench.sh build/release   # steadier numbers
set -euo pipefail
build=${1:?usage: run-bench.sh <release build dir>}
root=$(cd "$(dirname "$0")/.." && pwd)
min_time=${MOON_BENCH_MIN_TIME:-0.1}

shopt -s nullglob
programs=("$build"/bench/*_bench)
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "run-bench: no *_bench programs in $build/bench" >&2
  exit 1
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
for program in "${programs[@]}"; do
  echo "== $(basename "$program")"
  "$program" --benchmark_min_time="$min_time" | tee -a "$report" || {
    echo "run-bench: $(basename "$program") failed" >&2
    status=1
  }
done

echo "== hot-update"
hot_update=0
"$root/bench/hot-update.sh" "$build" | tee -a "$report" || hot_update=$?
if [[ $hot_update -ne 0 && $hot_update -ne 77 ]]; then
  echo "run-bench: hot-update failed" >&2
  status=1
fi

echo
echo "== ratios"
grep '^ratio ' "$report" || echo "(no ratios declared)"
exit $status
