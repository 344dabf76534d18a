#!/usr/bin/env bash
# Remakes clang.sarif: compiles a copy of sample/ with Debian's clang-19
# (package clang-19), which writes its diagnostics as SARIF on standard error,
# and keeps the SARIF line of that output. Its rule ids are opaque numbers.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/notewright-clang-sample
rm -rf "$work"
mkdir -p "$work"
cp -R "$here/sample/." "$work/"
cd "$work"
clang-19 -fsyntax-only -Wall -Wno-sarif-format-unstable -fdiagnostics-format=sarif src/stock.c 2> out.txt || true
grep '^{' out.txt > "$here/clang.sarif"
rm -rf "$work"
