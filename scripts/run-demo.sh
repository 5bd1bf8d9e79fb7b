#!/usr/bin/env bash
# The demo: runs the client on the demo package with a fresh data directory.
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
data="$build/demo-data"
rm -rf "$data"
"$build/apps/moonframe/moonframe" --package "$root/demo/package" --data "$data" --frames 30
