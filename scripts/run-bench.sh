#!/usr/bin/env bash
# Runs every benchmark program of a Release build (<build>/bench/*_bench) with a short
# minimum time per benchmark, so the whole run stays under two minutes, and repeats
# the ratio lines of all programs at the end. Ratios below their goal do not fail the
# run; a program that crashes does.
#   scripts/run-bench.sh build/release
#   MOON_BENCH_MIN_TIME=0.5 scripts/run-bench.sh build/release   # steadier numbers
set -euo pipefail
build=${1:?usage: run-bench.sh <release build dir>}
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

echo
echo "== ratios"
grep '^ratio ' "$report" || echo "(no ratios declared)"
exit $status
