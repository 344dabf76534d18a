#!/usr/bin/env bash
# Checks that the programs have one way out for text: only src/base/output.cc
# writes to standard output and standard error (through the platform layer),
# so that under GitHub Actions no print path can skip its runner-safe form.
# Test code is not checked: it never runs as a workflow step's program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
pattern='platform::Write(Stdout|Stderr)|std::(cout|cerr|clog)|\b(printf|fprintf|puts|fputs|putchar|fwrite|perror)\(|(^|[^[:alnum:]_.>])::write\(|[(, ](stdout|stderr)[),]|STD(OUT|ERR)_FILENO|GetStdHandle|WriteConsole'
found=$(grep -rnE "$pattern" src tools --include='*.cc' --include='*.h' |
  grep -vE '^src/base/(output|platform(_win)?)\.cc:' |
  grep -vE '^[^:]*(_test|_testing)\.(cc|h):' |
  grep -vE '^[^:]*:[0-9]+:\s*//' || true)
if [ -n "$found" ]; then
  echo "text written around the runner-safe output (use nw::out in base/output.h):" >&2
  echo "$found" >&2
  exit 1
fi
echo "one output path: clean"
