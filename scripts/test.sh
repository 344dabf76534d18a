#!/usr/bin/env bash
# Builds and runs the whole test suite through CTest. Installs the test
# suite's packages when missing (scripts/deps.sh test).
#   scripts/test.sh [BUILD_DIR] [extra cmake arguments...]
# NW_JOBS sets the number of parallel compile jobs and tests (default: every
# core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
"$root/scripts/build.sh" "$build" "$@"
ctest --test-dir "$build" --output-on-failure -j"${NW_JOBS:-$(nproc)}"
