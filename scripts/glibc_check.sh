#!/usr/bin/env bash
# Checks that programs run with an older glibc than the one they were built
# with: every glibc symbol version a program refers to must be at most FLOOR
# (default 2.35, Ubuntu 22.04's). Prints each symbol that needs a newer one
# and exits 1 if there is any.
#   scripts/glibc_check.sh [--floor X.Y] PROGRAM...
set -euo pipefail
floor=2.35
if [ "${1:-}" = --floor ]; then
  floor=${2:?--floor needs a version}
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: scripts/glibc_check.sh [--floor X.Y] PROGRAM..." >&2; exit 2; }
command -v objdump >/dev/null || { echo "glibc_check: objdump (binutils) is missing" >&2; exit 1; }

newer() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -1)" = "$1" ]; }

failed=0
for program in "$@"; do
  table=$(objdump -T "$program" 2>&1) || { echo "glibc_check: $program: $table" >&2; exit 1; }
  highest=0
  while read -r version symbol; do
    [ -n "$version" ] || continue
    newer "$version" "$highest" && highest=$version
    if newer "$version" "$floor"; then
      echo "$program: $symbol needs glibc $version, newer than $floor" >&2
      failed=1
    fi
  done < <(sed -n -E 's/.*\(?GLIBC_([0-9]+(\.[0-9]+)+)\)?[[:space:]]+(.*)$/\1 \3/p' <<<"$table")
  echo "$program: glibc $highest at the most"
done
exit "$failed"
