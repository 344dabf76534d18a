#!/usr/bin/env bash
# Installs missing packages, configures and builds: the program, the tests and
# the benchmarks, with warnings as errors (later arguments override these).
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
# NW_JOBS sets the number of parallel compile jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
"$root/scripts/deps.sh" test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNW_WERROR=ON -DBUILD_TESTING=ON -DNW_BENCH=ON "$@" >/dev/null
cmake --build "$build" -j"${NW_JOBS:-$(nproc)}"
