#!/usr/bin/env bash
# The action's posting step: expands the SARIF inputs and runs the importer,
# which takes the pull request from the job's event and variables and writes
# the step's outputs (GITHUB_OUTPUT) and the job summary itself.
# The files may come from a fork's artifact, so their names are data: each
# goes after "--" and, when relative, after "./", so that none can be taken
# for an option (a file named "--out=x.sarif" is a file).
set -euo pipefail
. "$(dirname "$0")/commands.sh"
shopt -s nullglob globstar
files=()
# Unquoted on purpose: split at blanks and line breaks, then expand globs.
for match in $NOTEWRIGHT_SARIF; do
  if [ -d "$match" ]; then
    files+=("$match"/*.sarif)
  else
    files+=("$match")
  fi
done
if [ ${#files[@]} -eq 0 ]; then
  annotate error "no SARIF file matches: $NOTEWRIGHT_SARIF"
  exit 2
fi
for i in "${!files[@]}"; do
  case "${files[i]}" in
    /* | ./*) ;;
    *) files[i]="./${files[i]}" ;;
  esac
done
exec notewright-import --min-level "$NOTEWRIGHT_MIN_LEVEL" --fail-level "${NOTEWRIGHT_FAIL_LEVEL:-none}" \
  --batch-review="$NOTEWRIGHT_BATCH_REVIEW" --token-env NOTEWRIGHT_TOKEN -- "${files[@]}"
