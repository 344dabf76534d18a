#!/usr/bin/env bash
# The action's first step: installs the build's packages, builds notewright
# and notewright-import, and puts both into one folder on PATH (the importer
# looks for notewright beside itself).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# The program alone: no tests, fake GitHub or benchmarks, so no test libraries.
packages=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev libsimdjson-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
build="${RUNNER_TEMP:-/tmp}/notewright-build"
bin="${RUNNER_TEMP:-/tmp}/notewright-bin"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DNW_BENCH=OFF >/dev/null
cmake --build "$build" --target notewright notewright-import
mkdir -p "$bin"
cp "$build/src/notewright/notewright" "$build/src/importer/notewright-import" "$bin/"
if [ -n "${GITHUB_PATH:-}" ]; then echo "$bin" >> "$GITHUB_PATH"; fi
