#!/usr/bin/env bash
# Remakes eslint.sarif: installs ESLint and its SARIF formatter from the npm
# registry into a temporary folder outside the repository, lints a copy of
# sample/ there and keeps the SARIF it writes. The copy sits at a fixed path,
# so the file URIs in the output do not depend on where this repository is:
# the tests hand that path to the importer as --scan-root.
set -euo pipefail
source "$(dirname "$0")/../sample_copy.sh" eslint
npm init -y >/dev/null
npm install --no-audit --no-fund --silent eslint@9.39.5 @microsoft/eslint-formatter-sarif@3.1.0
npx eslint --format @microsoft/eslint-formatter-sarif --output-file eslint.sarif src || true
cp eslint.sarif "$here/eslint.sarif"
rm -rf "$work"
