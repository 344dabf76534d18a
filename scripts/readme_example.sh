#!/usr/bin/env bash
# Prints the README's example workflows, the fenced yaml blocks whose first
# line names their file ("# .github/workflows/NAME.yml: ...").
#   scripts/readme_example.sh            the first one that uses the action
#   scripts/readme_example.sh NAME.yml   the one of that file
#   scripts/readme_example.sh --into DIR each of them as DIR/NAME.yml
# Exits 1 when the one asked for is not there (with --into: when there is
# none at all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=first name="" dir=""
case "${1:-}" in
  "") ;;
  --into) mode=into dir=${2:?usage: scripts/readme_example.sh --into DIR} ;;
  *) mode=named name=$1 ;;
esac
awk -v mode="$mode" -v name="$name" -v dir="$dir" '
  /^```yaml$/ {inblock=1; block=""; file=""; next}
  /^```$/ && inblock {
    inblock=0
    if (mode == "first" && block ~ /notewright@/) {printf "%s", block; found=1; exit}
    if (mode == "named" && file == name) {printf "%s", block; found=1; exit}
    if (mode == "into" && file != "") {printf "%s", block > (dir "/" file); close(dir "/" file); found=1}
    next
  }
  inblock {
    if (block == "" && match($0, /^# \.github\/workflows\/[^ :]+/)) file = substr($0, 21, RLENGTH - 20)
    block = block $0 "\n"
  }
  END {exit found ? 0 : 1}' "$root/README.md"
