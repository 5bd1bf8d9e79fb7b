#!/usr/bin/env bash
# The demo: packs the demo content into an application package and a server tree,
# then runs the client on the package with a fresh data directory, its reporters
# posting to a collection endpoint inside the client.
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
"$build/tools/packer/packer" --source "$root/demo/content" --package "$demo/package.zip" --server "$demo/server"
"$build/apps/moonframe/moonframe" --package "$demo/package.zip" --data "$demo/data" --frames 30 --collector
