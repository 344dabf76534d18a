#!/usr/bin/env bash
# Remakes clang-tidy.sarif: runs Debian's clang-tidy-19 on a copy of sample/
# with --export-fixes, and converts the fixes file to SARIF with the SARIF
# Multitool (npm: @microsoft/sarif-multitool), installed into a temporary
# folder outside the repository. The converter predates two keys that
# clang-tidy 19 writes (Level, BuildDirectory); they are removed first.
# Each result carries its fix as SARIF "fixes" with character offsets.
set -euo pipefail
source "$(dirname "$0")/../sample_copy.sh" clang-tidy
clang-tidy-19 -checks='-*,modernize-use-nullptr,modernize-use-auto,readability-braces-around-statements' \
  --export-fixes=fixes.yaml src/units.cpp -- -std=c++17 > /dev/null 2>&1 || true
sed -e '/^    Level:/d' -e '/^    BuildDirectory:/d' fixes.yaml > fixes-for-converter.yaml
npm init -y >/dev/null
npm install --no-audit --no-fund --silent -E @microsoft/sarif-multitool@5.7.0
multitool=node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
chmod u+x "$multitool"
"$multitool" convert --tool ClangTidy --output clang-tidy.sarif fixes-for-converter.yaml
cp clang-tidy.sarif "$here/clang-tidy.sarif"
rm -rf "$work"
