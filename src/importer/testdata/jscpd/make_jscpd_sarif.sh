#!/usr/bin/env bash
# Remakes jscpd.sarif: installs jscpd from the npm registry into a temporary
# folder outside the repository, looks for copies in a copy of sample/ there
# and keeps the SARIF report it writes. Each result links the other copy as
# an embedded link to a related location ("[order_total.js:2](0)").
set -euo pipefail
source "$(dirname "$0")/../sample_copy.sh" jscpd
npm init -y >/dev/null
npm install --no-audit --no-fund --silent -E jscpd@5.3.2
npx jscpd --reporters sarif --output report --min-lines 3 --min-tokens 20 src
cp report/jscpd-report.sarif "$here/jscpd.sarif"
rm -rf "$work"
