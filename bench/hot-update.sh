#!/usr/bin/env bash
# The hot-update benchmark: a device on package version 1.0.0 updates to 1.0.1, whose base
# list names 2,000 files (100 MiB, 1 KB to 4 MB; bench/HotUpdateContent.cpp), served by
# nginx on 127.0.0.1. The client downloads them through moonframe at --fps 60 and
# unthrottled (--fps 0), and aria2c -j5 fetches the same URLs in the same run. Prints
# wall time, CPU time and peak memory of each, five rounds in turn, then ratio lines (the
# median of the rounds with the lowest and highest beside it) as the other benchmarks
# do:
#   - throughput at --fps 0 against aria2c's, goal 0.8;
#   - files per second at --fps 60 against the frame-bound limit: each of the five
#     download slots finishes at most one file per frame, 300 files/s at 60 fps; goal 0.9;
#   - the memory budget (64 MiB plus the largest file) over the peak resident size, so
#     that 1.0 or more is within budget.
# A missed goal does not fail the run; a program that fails, or an out dir that does not
# hold every file at its size, does. Exit 77 (skipped) when nginx, aria2c or GNU time is
# missing; scripts/setup-deps.sh installs them.
#
#   bench/hot-update.sh build/release
set -euo pipefail
build=${1:?usage: hot-update.sh <release build dir>}
root=$(cd "$(dirname "$0")/.." && pwd)

FILE_COUNT=2000
FRAME_LIMIT=300  # files per second: 5 slots × 60 frames

skip() {
  echo "hot-update: skipped: $1 is not installed (scripts/setup-deps.sh installs it)"
  exit 77
}
command -v aria2c >/dev/null || skip aria2c
[[ -x /usr/bin/time ]] || skip "GNU time (/usr/bin/time)"

work=$(mktemp -d)
cleanup() {
  "$root/scripts/nginx-origin.sh" stop "$work/nginx" || true
  rm -rf "$work"
}
trap cleanup EXIT

source_dir=$work/source
"$build/bench/hot_update_content" "$source_dir"
mkdir -p "$work/server" "$source_dir/settings"
status=0
port=$("$root/scripts/nginx-origin.sh" start "$work/server" "$work/nginx") || status=$?
[[ $status -eq 77 ]] && skip nginx
[[ $status -eq 0 ]] || exit "$status"
update_url=http://127.0.0.1:$port/cdnres/

# The launcher log stays off (isShowLog is not the debug code), as on a player's device: with
# it on, the client writes a console line for every file it stages.
cat > "$source_dir/settings/gameDefine.txt" <<EOF
SDKName=moon_bench
id=moon_bench_android
platform=Android
update_url=$update_url
isShowLog=off
EOF
"$build/tools/packer/packer" --source "$source_dir" --version 1.0.0 --package "$work/package.zip" >"$work/packer.log"
"$build/tools/packer/packer" --source "$source_dir" --server "$work/server" >>"$work/packer.log"
platform=$(awk -F'\t' 'NR == 1 { split($1, parts, "/"); print parts[1] }' "$work/server/1.0.1/filelist.txt")

# "<key> <size>" for every file, sorted; the out dirs are compared against it.
(cd "$source_dir/files" && find . -type f -printf "$platform/%P %s\n" | LC_ALL=C sort) >"$work/expected"
total_bytes=$(awk '{ total += $2 } END { print total }' "$work/expected")
largest_bytes=$(awk '$2 > largest { largest = $2 } END { print largest }' "$work/expected")
[[ $(wc -l <"$work/expected") -eq $FILE_COUNT ]] || { echo "hot-update: the content has not $FILE_COUNT files" >&2; exit 1; }

# Fails unless directory $1 holds every expected file at its size.
check_files() {  # dir, who
  local missing
  missing=$(cd "$1" && find . -type f -printf '%P %s\n' | LC_ALL=C sort | LC_ALL=C comm -23 "$work/expected" - | wc -l)
  if [[ $missing -ne 0 ]]; then
    echo "hot-update: $2 left $missing of $FILE_COUNT files missing or of the wrong size in $1" >&2
    exit 1
  fi
}

# Runs the rest of the line under GNU time; "wall user sys peak-KB" into file $1.
timed() {  # times-file, command...
  local times=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$times" "$@"
}

# The game after the hand-over quits on its first frame, so the run measures the update.
mkdir -p "$work/scripts"
echo 'function Update() moon.Application.Quit() end' >"$work/scripts/LuaStart.lua"

# The same URLs the client asks for, each saved under its key. Without
# --auto-save-interval=0 aria2c writes and fsyncs a control file for every download,
# which triples its time here; the client keeps no such file, so it is left out.
while read -r key _; do
  printf '%s1.0.1/%s\n  out=%s\n' "$update_url" "$key" "$key"
done <"$work/expected" >"$work/aria2c.input"

# One round: moonframe at --fps 60 and unthrottled, then aria2c, each into a fresh
# folder; "wall user sys peak-KB" into times-<run>-<round>.
run_round() {  # round
  local round=$1 fps data
  for fps in 60 0; do
    data=$work/data-fps$fps
    rm -rf "$data"
    if ! timed "$work/times-fps$fps-$round" "$build/apps/moonframe/moonframe" --package "$work/package.zip" \
        --data "$data" --fps "$fps" --collector --scripts "$work/scripts" >"$work/moonframe-fps$fps.log" 2>&1; then
      echo "hot-update: moonframe --fps $fps did not hand over and quit; its last lines:" >&2
      tail -n 20 "$work/moonframe-fps$fps.log" >&2
      exit 1
    fi
    check_files "$data/out" "moonframe --fps $fps"
  done
  rm -rf "$work/aria2c"
  if ! timed "$work/times-aria2c-$round" aria2c -j5 -x1 --file-allocation=none --auto-file-renaming=false \
      --allow-overwrite=true --auto-save-interval=0 -q --log="$work/aria2c.log" --log-level=warn \
      -d "$work/aria2c" -i "$work/aria2c.input"; then
    echo "hot-update: aria2c failed; its log:" >&2
    tail -n 20 "$work/aria2c.log" >&2
    exit 1
  fi
  check_files "$work/aria2c" aria2c
}

# The sides take turns for five rounds, so load that comes and goes on the machine hits
# them alike; each ratio is the median of its rounds, with the lowest and highest beside it.
ROUNDS=5
for round in $(seq "$ROUNDS"); do
  run_round "$round"
done

# The figures and the ratio lines, all in one awk so the arithmetic is in one place.
awk -v files="$FILE_COUNT" -v bytes="$total_bytes" -v largest="$largest_bytes" -v limit="$FRAME_LIMIT" \
    -v rounds="$ROUNDS" '
  function sorted(values, n,    i, j, t) {
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && values[j - 1] > values[j]; j--) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
  }
  # "median (lowest–highest)" of values[1..n].
  function line(label, values, n, goal,    median) {
    sorted(values, n)
    median = n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    printf "ratio %s: %.2f (%.2f–%.2f) (goal >= %.2f) %s\n", label, median, values[1], values[n], goal,
           (median >= goal ? "ok" : "BELOW GOAL")
  }
  FNR == 1 { split(FILENAME, parts, "times-"); split(parts[2], key, "-"); run = key[1]; r = key[2] }
  { wall[run, r] = $1; cpu[run, r] = $2 + $3; peak[run, r] = $4 / 1024 }
  END {
    printf "hot update: %d files, %.1f MiB, largest %.1f MiB, %d rounds\n", files, bytes / 1048576,
           largest / 1048576, rounds
    split("fps60 fps0 aria2c", runs, " ")
    for (i = 1; i <= 3; i++) {
      name = runs[i]
      for (r = 1; r <= rounds; r++)
        printf "  %-7s round %d  wall %6.2f s  cpu %6.2f s  %7.1f MiB/s  %6.0f files/s  peak %6.1f MiB\n",
               name, r, wall[name, r], cpu[name, r], bytes / 1048576 / wall[name, r], files / wall[name, r],
               peak[name, r]
    }
    budget = 64 + largest / 1048576
    for (r = 1; r <= rounds; r++) {
      throughput[r] = wall["aria2c", r] / wall["fps0", r]
      frames[r] = files / wall["fps60", r] / limit
      memory60[r] = budget / peak["fps60", r]
      memory0[r] = budget / peak["fps0", r]
    }
    line("hot_update throughput fps0/aria2c", throughput, rounds, 0.8)
    line(sprintf("hot_update files/s fps60/frame limit %d", limit), frames, rounds, 0.9)
    line("hot_update memory budget/peak (fps60)", memory60, rounds, 1.0)
    line("hot_update memory budget/peak (fps0)", memory0, rounds, 1.0)
  }' "$work"/times-*
