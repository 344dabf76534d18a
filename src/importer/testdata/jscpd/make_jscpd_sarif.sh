#!/usr/bin/env bash
# Remakes jscpd.sarif: installs jscpd from the npm registry into a temporary
# folder outside the repository, looks for copies in a copy of sample/ there
# and keeps the SARIF report it writes. Each result links the other copy as
# an embedded link to a related location ("[order_total.js:2](0)").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/notewright-jscpd-sample
rm -rf "$work"
mkdir -p "$work"
cp -R "$here/sample/." "$work/"
cd "$work"
npm init -y >/dev/null
npm install --no-audit --no-fund --silent -E jscpd@5.3.2
npx jscpd --reporters sarif --output report --min-lines 3 --min-tokens 20 src
cp report/jscpd-report.sarif "$here/jscpd.sarif"
rm -rf "$work"
