#!/usr/bin/env bash
# Remakes markdownlint.sarif: installs markdownlint-cli2 and its SARIF
# formatter from the npm registry into a temporary folder outside the
# repository, lints a copy of sample/ there (the formatter is named in
# sample/.markdownlint-cli2.jsonc) and keeps the SARIF it writes.
set -euo pipefail
source "$(dirname "$0")/../sample_copy.sh" markdownlint
npm init -y >/dev/null
npm install --no-audit --no-fund --silent markdownlint-cli2@0.24.1 markdownlint-cli2-formatter-sarif@0.0.4
npx markdownlint-cli2 docs.md || true
cp markdownlint.sarif "$here/markdownlint.sarif"
rm -rf "$work"
