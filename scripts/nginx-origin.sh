#!/usr/bin/env bash
# A production-style origin for a content root: Debian's nginx on 127.0.0.1 serving the
# root under /cdnres/ and /cdnres-bak/, as the content server does, with everything it
# writes (config, pid, logs, temp files) inside <state-dir>. It never reads or writes
# /etc/nginx and never listens on port 80.
#
#   scripts/nginx-origin.sh start <content-root> <state-dir> [port]   # prints the port
#   scripts/nginx-origin.sh stop <state-dir>
#
# Without a port it takes a free one. Exit status 77 means nginx is not installed, so a
# caller can skip instead of failing.
set -euo pipefail

usage() {
  echo "usage: nginx-origin.sh start <content-root> <state-dir> [port] | stop <state-dir>" >&2
  exit 2
}

find_nginx() {
  local found
  found=$(command -v nginx || true)
  [[ -z "$found" && -x /usr/sbin/nginx ]] && found=/usr/sbin/nginx
  if [[ -z "$found" ]]; then
    echo "nginx-origin: nginx is not installed (scripts/setup-deps.sh installs it)" >&2
    exit 77
  fi
  echo "$found"
}

# Whether process $1 runs. An exited nginx stays a zombie until whoever adopted it reaps
# it, which can take a while, so the process state is read rather than `kill -0`.
running() {
  local pid=$1 rest
  [[ -r /proc/$pid/stat ]] || return 1
  rest=$(</proc/"$pid"/stat) || return 1
  rest=${rest##*) }
  [[ ${rest:0:1} != Z ]]
}

# Whether TCP port $1 appears in any IPv4 or IPv6 socket, listening or connected.
port_in_use() {
  local hex
  printf -v hex '%04X' "$1"
  grep -q ":$hex " /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

write_config() {  # state-dir, content-root, port
  local state=$1 root=$2 port=$3
  {
    # Workers of a root master run as root so they can read a root-only content tree;
    # for anyone else nginx keeps the caller's user and the directive would only warn.
    [[ $(id -u) -eq 0 ]] && echo "user root;"
    cat <<EOF
daemon off;
worker_processes 1;
pid "$state/nginx.pid";
error_log "$state/error.log";
events { worker_connections 256; }
http {
  access_log "$state/access.log";
  client_body_temp_path "$state/tmp/body";
  proxy_temp_path "$state/tmp/proxy";
  fastcgi_temp_path "$state/tmp/fastcgi";
  uwsgi_temp_path "$state/tmp/uwsgi";
  scgi_temp_path "$state/tmp/scgi";
  types { text/plain txt; text/html html; }
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    location /cdnres/ { alias "$root/"; }
    location /cdnres-bak/ { alias "$root/"; }
    location / { return 404; }
  }
}
EOF
  } > "$state/nginx.conf"
}

# Starts nginx on `port`; true once it listens, false when it exited (the port was taken).
try_port() {  # nginx, state-dir, content-root, port
  local nginx=$1 state=$2 root=$3 port=$4
  rm -f "$state/nginx.pid"
  write_config "$state" "$root" "$port"
  "$nginx" -p "$state" -c "$state/nginx.conf" -e "$state/error.log" </dev/null >>"$state/nginx.out" 2>&1 &
  local pid=$!
  # nginx writes its pid file only after it has bound the port.
  for _ in $(seq 1 500); do
    if [[ -s "$state/nginx.pid" ]]; then
      echo "$port" > "$state/port"
      return 0
    fi
    running "$pid" || { wait "$pid" || true; return 1; }
    sleep 0.01
  done
  kill "$pid" 2>/dev/null || true
  return 1
}

start() {  # content-root, state-dir, [port]
  local nginx root state
  nginx=$(find_nginx)
  [[ -d "$1" ]] || { echo "nginx-origin: $1 is not a directory" >&2; exit 2; }
  root=$(cd "$1" && pwd -P)
  mkdir -p "$2/tmp"
  state=$(cd "$2" && pwd -P)
  if [[ -s "$state/nginx.pid" ]] && running "$(cat "$state/nginx.pid")"; then
    echo "nginx-origin: already running for $state on port $(cat "$state/port")" >&2
    exit 1
  fi
  if [[ $# -ge 3 ]]; then
    if ! try_port "$nginx" "$state" "$root" "$3"; then
      echo "nginx-origin: cannot listen on 127.0.0.1:$3 (see $state/error.log)" >&2
      exit 1
    fi
  else
    # Scripts started side by side begin at different ports; a port the kernel lists in
    # use is passed over without asking nginx, which would retry its bind for seconds.
    local port=$((20000 + $$ % 40000)) tries=0
    until ! port_in_use "$port" && try_port "$nginx" "$state" "$root" "$port"; do
      tries=$((tries + 1))
      [[ $tries -lt 200 ]] || { echo "nginx-origin: found no free port (see $state/error.log)" >&2; exit 1; }
      port=$((port + 1))
    done
  fi
  cat "$state/port"
}

stop() {  # state-dir
  local state=$1 pid
  [[ -s "$state/nginx.pid" ]] || return 0
  pid=$(cat "$state/nginx.pid")
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 500); do
    running "$pid" || { rm -f "$state/nginx.pid"; return 0; }
    sleep 0.01
  done
  echo "nginx-origin: nginx $pid did not stop; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  rm -f "$state/nginx.pid"
}

case "${1:-}" in
  start) [[ $# -ge 3 && $# -le 4 ]] || usage; shift; start "$@" ;;
  stop) [[ $# -eq 2 ]] || usage; stop "$2" ;;
  *) usage ;;
esac
