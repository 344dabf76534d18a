#!/usr/bin/env bash
# Prints the README's example workflow: its fenced yaml block that uses the
# action. Exits 1 when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
awk '/^```yaml$/ {inblock=1; block=""; next}
     /^```$/ && inblock {inblock=0; if (block ~ /notewright@/) {printf "%s", block; found=1; exit}; next}
     inblock {block = block $0 "\n"}
     END {exit found ? 0 : 1}' "$root/README.md"
