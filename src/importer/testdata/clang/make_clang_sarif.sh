#!/usr/bin/env bash
# Remakes clang.sarif: compiles a copy of sample/ with Debian's clang-19
# (package clang-19), which writes its diagnostics as SARIF on standard error,
# and keeps the SARIF line of that output. Its rule ids are opaque numbers.
set -euo pipefail
source "$(dirname "$0")/../sample_copy.sh" clang
clang-19 -fsyntax-only -Wall -Wno-sarif-format-unstable -fdiagnostics-format=sarif src/stock.c 2> out.txt || true
grep '^{' out.txt > "$here/clang.sarif"
rm -rf "$work"
