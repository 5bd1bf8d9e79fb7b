#!/usr/bin/env bash
# Fails when an include points up the layers: apps/tools -> subsystems -> common -> engine.
# engine/ includes only engine/; common/ includes only engine/ and common/; sdk/core/ never
# includes sdk/platform/; no folder of src/ includes a tool's or an app's header.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root/src"
status=0
check() {  # folder, allowed include prefixes (regex)
  local bad
  bad=$(grep -rnE '^\s*#\s*include\s+"' "$1" | grep -vE "#\s*include\s+\"($2)/" || true)
  if [[ -n "$bad" ]]; then
    echo "layering: $1/ includes what it must not:"; echo "$bad"; status=1
  fi
}
check engine 'engine'
check common 'engine|common'
[[ -d lua ]] && check lua 'engine|lua'
[[ -d sdk/core ]] && check sdk/core 'engine|common|sdk/core'
subsystems='engine|common|lua|launcher|luahost|assets|net|nav|ui|i18n|sdk|telemetry|probe|fx'
for folder in launcher luahost assets net nav ui i18n sdk/platform telemetry probe fx; do
  [[ -d $folder ]] && check "$folder" "$subsystems"
done
exit $status
