#!/usr/bin/env bash
# Builds and runs the whole test suite through CTest. Installs the test
# suite's packages when missing (scripts/deps.sh test), and GitHub's workflow
# parser into the build folder (scripts/workflow_parser.sh).
#   scripts/test.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
"$root/scripts/build.sh" "$build" "$@"
"$root/scripts/workflow_parser.sh" "$build"
ctest --test-dir "$build" --output-on-failure -j"${NW_JOBS:-$(nproc)}"
