#!/usr/bin/env bash
# scripts/glibc_check.sh on a program that needs glibc 2.36 (arc4random):
# refused at the default floor and at 2.35 and 2.4 (versions compare as
# numbers, not as texts), accepted at 2.36; a file that is no program is an
# error.
#   tests/release/glibc_check_test.sh PROGRAM
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: glibc_check_test.sh PROGRAM}
check="$root/scripts/glibc_check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "not a program" > "$work/text"

passed=0
failed=0
# Each case: floor (empty: the default) | file | exit code | text the output holds.
cases=(
  "|$program|1|arc4random needs glibc 2.36, newer than 2.35"
  "2.35|$program|1|arc4random needs glibc 2.36, newer than 2.35"
  "2.4|$program|1|arc4random needs glibc 2.36, newer than 2.4"
  "2.36|$program|0|glibc 2.36 at the most"
  "2.35|$work/text|1|glibc_check: $work/text:"
)
for c in "${cases[@]}"; do
  IFS='|' read -r floor file want_code want_text <<<"$c"
  code=0
  "$check" ${floor:+--floor "$floor"} "$file" > "$work/out" 2>&1 || code=$?
  if [ "$code" != "$want_code" ] || ! grep -qF -- "$want_text" "$work/out"; then
    echo "FAIL floor '${floor:-default}' on $(basename "$file"): exit $code, expected $want_code with: $want_text"
    cat "$work/out"
    failed=$((failed + 1))
  else
    echo "ok   floor '${floor:-default}' on $(basename "$file")"
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
