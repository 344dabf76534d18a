#!/usr/bin/env bash
# Installs GitHub's workflow parser (@actions/workflow-parser, with its
# dependencies at fixed versions) from the npm registry into
# BUILD_DIR/workflow-parser, where the test suite's workflow check finds it;
# an install of these versions already there is kept. The tests themselves
# never reach the network.
#   scripts/workflow_parser.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: scripts/workflow_parser.sh BUILD_DIR}
dir="$build/workflow-parser"
packages=(@actions/workflow-parser@0.3.61 @actions/expressions@0.3.61 cronstrue@2.61.0 yaml@2.9.1)
if [ "$(cat "$dir/installed" 2>/dev/null)" = "${packages[*]}" ]; then
  exit 0
fi
command -v npm >/dev/null || { echo "workflow_parser: npm is missing (scripts/deps.sh test)" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
echo '{"private": true}' > "$dir/package.json"
npm install --prefix "$dir" --no-audit --no-fund --no-package-lock --silent "${packages[@]}"
echo "${packages[*]}" > "$dir/installed"
