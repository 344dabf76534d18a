#!/usr/bin/env bash
# Builds the program and shows what it does so far.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/build.sh" "$build"
if [ -x "$build/src/notewright/notewright" ]; then
  "$build/src/notewright/notewright" -model
else
  echo "notewright is not built yet; the base library and its tests are." >&2
fi
