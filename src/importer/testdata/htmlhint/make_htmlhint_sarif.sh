#!/usr/bin/env bash
# Remakes htmlhint.sarif: installs HTMLHint from the npm registry into a
# temporary folder outside the repository, checks a copy of sample/ there and
# keeps the SARIF it writes. The copy sits at a fixed path, as for ESLint.
set -euo pipefail
source "$(dirname "$0")/../sample_copy.sh" htmlhint
npm init -y >/dev/null
npm install --no-audit --no-fund --silent htmlhint@1.9.2
npx htmlhint --format sarif index.html > htmlhint.sarif || true
cp htmlhint.sarif "$here/htmlhint.sarif"
rm -rf "$work"
