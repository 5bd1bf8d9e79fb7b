#!/usr/bin/env bash
# The demo: packs the demo content at two versions, serves the newer one with the
# content server, and runs the client twice on one data directory: a real update from
# the packed 1.0.0 to 1.0.1, then a start that finds everything up to date. Each run
# goes on from the hand-over into the demo game (demo/content/lua, packed into signed
# script bundles), which walks a hero round the village, loads the demo's bundles (one
# of them only on the server), talks to the game server the demo starts beside the
# content server (which drops its connection now and then, so the game reconnects and
# resumes its session) and quits by itself. The client's console
# (the log a studio reads) goes to a file per run; what the demo prints is the progress
# bar, the client's summary, the game's own lines and the requests the server answered.
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$build/demo"
packer="$build/tools/packer/packer"
content_server="$build/tools/content-server/content-server"
game_server="$build/tools/game-server/game-server"
moonframe="$build/apps/moonframe/moonframe"

rm -rf "$demo"
mkdir -p "$demo/server"

server_pid=""
game_server_pid=""
stop_server() {
  for pid in $server_pid $game_server_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_server EXIT

step() { printf '\n== %s\n' "$*"; }

# A server's first line, once its log has one (up to five seconds).
first_line() {
  for _ in $(seq 100); do
    [[ -s "$1" ]] && break
    sleep 0.05
  done
  head -n 1 "$1"
}

# The first line names the address; every later one is an answered request.
"$content_server" --root "$demo/server" --port 0 --log >"$demo/server.log" 2>&1 &
server_pid=$!
url=$(first_line "$demo/server.log" | sed -n 's|.* at \(http://[^ ]*\) .*|\1|p')
if [[ -z "$url" ]]; then
  echo "run-demo: the content server did not start:" >&2
  cat "$demo/server.log" >&2
  exit 1
fi
step "content server at $url, root $demo/server"

# The game server answers every game message with its echo, pushes a news frame every
# second and drops each connection after five messages (demo/game-server.json). Its
# first line names the port; with --log every later one is an event.
"$game_server" --port 0 --script "$root/demo/game-server.json" --log >"$demo/game-server.log" 2>&1 &
game_server_pid=$!
game_port=$(first_line "$demo/game-server.log" | sed -n 's|.* listening on 127\.0\.0\.1:\([0-9]*\).*|\1|p')
if [[ -z "$game_port" ]]; then
  echo "run-demo: the game server did not start:" >&2
  cat "$demo/game-server.log" >&2
  exit 1
fi
step "game server at 127.0.0.1:$game_port, script demo/game-server.json"

# The studio's script-signing key, made here and never kept: the packer signs the script
# bundles with it, and the client, told its public half by a build-config.json beside the
# package, runs only scripts it signed.
openssl genpkey -algorithm ed25519 -out "$demo/signing-key.pem" 2>/dev/null
public_key=$(openssl pkey -in "$demo/signing-key.pem" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n')
printf '{"scriptSigning": {"publicKeys": ["%s"]}}\n' "$public_key" >"$demo/build-config.json"
step "script-signing key made for this demo; the client's build-config.json names its public key $public_key"

# The scripts' API files from the client's binding registry, and the demo game's scripts
# linted against them: a misspelled moon member or entry point fails the demo here.
step "the scripts' API files (moonframe --lua-api), and luacheck of the demo game's scripts with them"
"$moonframe" --lua-api "$demo/lua-api" | sed 's/^/   /'
if lint=$(luacheck --no-color --config "$demo/lua-api/moon.luacheckrc" "$root/demo/content/lua" 2>&1); then
  echo "   luacheck demo/content/lua: $(echo "$lint" | tail -n 1)"
else
  echo "run-demo: luacheck found problems in the demo's scripts:" >&2
  echo "$lint" >&2
  exit 1
fi

# A copy of the content, so the update address and the 1.0.1 files never touch the repository.
cp -r "$root/demo/content" "$demo/content"
sed -i "s|^update_url=.*|update_url=$url|" "$demo/content/settings/gameDefine.txt"
# The game finds its server in a built-in resource of the package.
printf 'host=127.0.0.1\nport=%s\n' "$game_port" >"$demo/content/resources/net/gameserver.txt"
# The launcher's font bundle holds a real font, Debian's DejaVu Sans, taken from the
# system here rather than kept in the repository.
mkdir -p "$demo/content/bundles/gamefont"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$demo/content/bundles/gamefont/gamefont.ttf"

step "packing 1.0.0: the application package and the server's first version"
"$packer" --source "$demo/content" --package "$demo/package.zip" --server "$demo/server" \
  --sign-key "$demo/signing-key.pem" | sed 's/^/   /'

# The translated build: the same 1.0.0 content with an English dictionary and a
# replacement picture (demo/translation/settings) in its package, for the third run.
cp -r "$demo/content" "$demo/content-en"
cp -r "$root/demo/translation/settings/." "$demo/content-en/settings/"
step "packing the translated 1.0.0 package: settings/$(cd "$root/demo/translation/settings" && find . -type f | sed 's|^\./||' | sort | paste -sd ' ')"
"$packer" --source "$demo/content-en" --package "$demo/package-en.zip" --sign-key "$demo/signing-key.pem" |
  sed 's/^/   /'

step "packing 1.0.1: $(cd "$root/demo/update-1.0.1/files" && find . -type f | sed 's|^\./||' | sort | paste -sd ' ') maps/world.txt, and the server-only bundles ui/harbour.ab and ui/lighthouse.ab"
cp -r "$root/demo/update-1.0.1/." "$demo/content/"
# A few megabytes made here rather than kept in the repository, so the progress bar has
# something to show.
seq -f "tile %g grass" 1 250000 >"$demo/content/files/maps/world.txt"
"$packer" --source "$demo/content" --version 1.0.1 --server "$demo/server" \
  --sign-key "$demo/signing-key.pem" | sed 's/^/   /'
echo "   the server's version.txt names $(cat "$demo/server/version.txt")"

# Runs the client on a package (package.zip unless $2 names another) and a data
# directory of the demo ("data" unless $3 names another); its console goes to
# client-$1.log, and the requests the server answered meanwhile are left in
# requests-$1.log. Expects the game to quit by itself (exit 0); --strict makes any Lua
# error fail the run.
run_client() {
  local log="$demo/client-$1.log"
  local requests="$demo/requests-$1.log"
  local before game_before
  before=$(wc -l <"$demo/server.log")
  game_before=$(wc -l <"$demo/game-server.log")
  local status=0
  "$moonframe" --package "$demo/${2:-package.zip}" --data "$demo/${3:-data}" --sdk-profile "$root/demo/sdk-profile.json" \
    --collector --pause-at 90 --strict 2>"$log" || status=$?
  tail -n "+$((before + 1))" "$demo/server.log" >"$requests"
  echo "   the game's lines on the client's console:"
  sed -n 's/^\[demo\] /     /p' "$log"
  echo "   the client's console: $log"
  echo "   requests the content server answered:"
  sed 's/^/   /' "$requests"
  echo "   sessions on the game server (connection number, event):"
  tail -n "+$((game_before + 1))" "$demo/game-server.log" | grep -E '^#[0-9]+ (connect|resume|drop|refuse) ' |
    sed 's/^/     /' || true
  if [[ $status -ne 0 ]]; then
    echo "run-demo: the client exited with status $status, not 0 (the scripts quit); the end of its console:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

step "run 1: the packed 1.0.0 updates to 1.0.1 from the content server"
run_client 1

step "run 2: the same data directory again; 1.0.1 is there, so nothing is downloaded"
run_client 2
# Resources live under the platform folder; the lists and versions do not. The out dir's
# file list names what the background download fetched and what the game's loader
# fetched itself (the harbour bundle), so no resource is asked for again.
if grep -q '/Android/' "$demo/requests-2.log"; then
  echo "run-demo: the second run downloaded resources again:" >&2
  grep '/Android/' "$demo/requests-2.log" >&2
  exit 1
fi
echo "   no resource was asked for again"

step "the out dir after both runs: $demo/data/out"
(cd "$demo/data/out" && find . -type f | sed 's|^\./||' | sort | sed 's/^/   /')
echo "   filelist.txt:"
sed 's/^/     /' "$demo/data/out/filelist.txt"

step "run 3: the translated package on a data directory of its own: it updates to 1.0.1 like the first, and the scripts and the square's template come out in English"
run_client 3 package-en.zip data-en

# With MONITOR=1 (on a build configured with -DMOON_MONITOR=ON: release builds leave the
# monitor out), a fourth run has the remote Lua monitor on. The content server stands in
# for the developers' registry (its check and announcement are files under registry/,
# and its own address is the one the monitor learns its local address from); probe-client
# connects with the token the client prints, follows the relayed log lines and pushes a
# snippet into the running game.
if [[ "${MONITOR:-0}" == 1 ]]; then
  step "run 4: the remote Lua monitor on; probe-client pushes a snippet into the running game"
  probe_client="$build/tools/probe-client/probe-client"
  mkdir -p "$demo/server/registry"
  echo ok >"$demo/server/registry/check.txt"
  echo ok >"$demo/server/registry/pulse.txt"
  b64() { printf '%s' "$1" | base64 -w0; }
  server_host=$(echo "$url" | sed 's|^http://\([^/]*\)/.*|\1|')
  printf '{"scriptSigning": {"publicKeys": ["%s"]}, "monitor": {"enabled": true, "projectKey": "demo", "registryUrl": "%s", "announceUrl": "%s", "discoveryHost": "%s"}}\n' \
    "$public_key" "$(b64 "${url}registry/check.txt")" "$(b64 "${url}registry/pulse.txt?ip=")" "$(b64 "$server_host")" \
    >"$demo/build-config.json"
  log="$demo/client-4.log"
  before=$(wc -l <"$demo/server.log")
  "$moonframe" --package "$demo/package.zip" --data "$demo/data" --sdk-profile "$root/demo/sdk-profile.json" \
    --monitor 2>"$log" >/dev/null &
  client_pid=$!
  token=""
  for _ in $(seq 200); do
    token=$(sed -n 's/.*LuaProbe：访问令牌 -> \([0-9a-f]*\).*/\1/p' "$log")
    [[ -n "$token" ]] && break
    sleep 0.05
  done
  monitor_port=$(sed -n 's/.*LuaProbe：服务启动成功！-> [^ ]*:\([0-9]*\).*/\1/p' "$log")
  if [[ -z "$token" || -z "$monitor_port" ]]; then
    echo "run-demo: the monitor did not start (is the build configured with -DMOON_MONITOR=ON?):" >&2
    grep 'LuaProbe' "$log" >&2 || tail -n 20 "$log" >&2
    wait "$client_pid" || true
    exit 1
  fi
  monitor_url="ws://127.0.0.1:$monitor_port/lua"
  echo "   the client's console: $(grep -m1 'LuaProbe：服务启动成功' "$log" | sed 's/^.*LuaProbe/LuaProbe/')"
  echo "   probe-client --url $monitor_url --token $token logs --mode 012"
  "$probe_client" --url "$monitor_url" --token "$token" logs --mode 012 >"$demo/probe-logs.log" 2>&1 &
  logs_pid=$!
  # The snippet goes once the follower has set its log mode, so its lines reach it.
  for _ in $(seq 100); do
    grep -q 'LuaProbe：日志类型' "$log" && break
    sleep 0.05
  done
  cat >"$demo/hero@test.lua" <<'LUA'
local village = package.loaded["game.village"]
print("[probe] pushed into the running game; the hero is at " .. tostring(village.HeroPosition()))
return moon.Global.OutVersion, tostring(village.HeroPosition())
LUA
  echo "   probe-client --url $monitor_url --token $token run $demo/hero@test.lua"
  "$probe_client" --url "$monitor_url" --token "$token" run "$demo/hero@test.lua" | sed 's/^/     /'
  # A snippet that never ends and catches the error that stops it: the instruction budget
  # holds all the same (probe-client exits 1 on the "00@" reply), and the game goes on.
  echo 'while true do pcall(function() while true do end end) end' >"$demo/runaway@test.lua"
  echo "   probe-client ... run $demo/runaway@test.lua (an endless loop that catches what stops it)"
  runaway=$("$probe_client" --url "$monitor_url" --token "$token" run "$demo/runaway@test.lua" || true)
  echo "$runaway" | sed 's/^/     /'
  if [[ "$runaway" != 00@*"instruction budget"* ]]; then
    echo "run-demo: the monitor did not stop the runaway snippet" >&2
    exit 1
  fi
  status=0
  wait "$client_pid" || status=$?
  # The log follower ends when the client's monitor goes.
  wait "$logs_pid" || true
  echo "   the relayed log lines probe-client showed (the game's and the pushed snippet's):"
  grep -E '^1[0-2]@.*\[(demo|probe)\]' "$demo/probe-logs.log" | sed 's/^/     /'
  echo "   announcements the registry answered:"
  tail -n "+$((before + 1))" "$demo/server.log" | grep 'registry/' | sed 's/^/     /'
  if [[ $status -ne 0 ]]; then
    echo "run-demo: the client with the monitor exited with status $status, not 0; the end of its console:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
fi

# The map designers' view of the village the courier walked: the block map through the
# block painter's chunk meshes, with the path the game's search gives drawn on it.
mapkit="$build/tools/mapkit/mapkit"
village="$root/demo/content/resources/maps/village.txt"
step "mapkit: the village's block map and the way from the gate (3,13) to the inn (11,4)"
"$mapkit" path "$village" 3 13 11 4 | sed 's/^/   waypoint /'
"$mapkit" render "$village" "$demo/village.png" --path 3,13,11,4 --cell 16 | sed 's/^/   /'
echo "   picture: $demo/village.png"
