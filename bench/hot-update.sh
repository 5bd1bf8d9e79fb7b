#!/usr/bin/env bash
# The hot-update benchmark: a device on package version 1.0.0 updates to 1.0.1, whose base
# list names 2,000 files (100 MiB, 1 KB to 4 MB; bench/HotUpdateContent.cpp), served by
# nginx on 127.0.0.1. The client downloads them through moonframe at --fps 60 and
# unthrottled (--fps 0), and aria2c -j5 fetches the same URLs in the same run. Prints
# wall time, CPU time and peak memory of each, then ratio lines as the other benchmarks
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

for fps in 60 0; do
  data=$work/data-fps$fps
  if ! timed "$work/times-fps$fps" "$build/apps/moonframe/moonframe" --package "$work/package.zip" --data "$data" \
      --fps "$fps" --collector --scripts "$work/scripts" >"$work/moonframe-fps$fps.log" 2>&1; then
    echo "hot-update: moonframe --fps $fps did not hand over and quit; its last lines:" >&2
    tail -n 20 "$work/moonframe-fps$fps.log" >&2
    exit 1
  fi
  check_files "$data/out" "moonframe --fps $fps"
done

# The same URLs the client asks for, each saved under its key. Without
# --auto-save-interval=0 aria2c writes and fsyncs a control file for every download,
# which triples its time here; the client keeps no such file, so it is left out.
while read -r key _; do
  printf '%s1.0.1/%s\n  out=%s\n' "$update_url" "$key" "$key"
done <"$work/expected" >"$work/aria2c.input"
if ! timed "$work/times-aria2c" aria2c -j5 -x1 --file-allocation=none --auto-file-renaming=false \
    --allow-overwrite=true --auto-save-interval=0 -q --log="$work/aria2c.log" --log-level=warn \
    -d "$work/aria2c" -i "$work/aria2c.input"; then
  echo "hot-update: aria2c failed; its log:" >&2
  tail -n 20 "$work/aria2c.log" >&2
  exit 1
fi
check_files "$work/aria2c" aria2c

# The figures and the ratio lines, all in one awk so the arithmetic is in one place.
awk -v files="$FILE_COUNT" -v bytes="$total_bytes" -v largest="$largest_bytes" -v limit="$FRAME_LIMIT" '
  function line(label, value, goal) {
    printf "ratio %s: %.2f (goal >= %.2f) %s\n", label, value, goal, (value >= goal ? "ok" : "BELOW GOAL")
  }
  FNR == 1 { run = FILENAME; sub(/.*times-/, "", run) }
  { wall[run] = $1; cpu[run] = $2 + $3; peak[run] = $4 / 1024 }
  END {
    printf "hot update: %d files, %.1f MiB, largest %.1f MiB\n", files, bytes / 1048576, largest / 1048576
    split("fps60 fps0 aria2c", runs, " ")
    for (i = 1; i <= 3; i++) {
      r = runs[i]
      printf "  %-7s wall %6.2f s  cpu %6.2f s  %7.1f MiB/s  %6.0f files/s  peak %6.1f MiB\n",
             r, wall[r], cpu[r], bytes / 1048576 / wall[r], files / wall[r], peak[r]
    }
    budget = 64 + largest / 1048576
    line("hot_update throughput fps0/aria2c", wall["aria2c"] / wall["fps0"], 0.8)
    line(sprintf("hot_update files/s fps60/frame limit %d", limit), files / wall["fps60"] / limit, 0.9)
    line("hot_update memory budget/peak (fps60)", budget / peak["fps60"], 1.0)
    line("hot_update memory budget/peak (fps0)", budget / peak["fps0"], 1.0)
  }' "$work/times-fps60" "$work/times-fps0" "$work/times-aria2c"
