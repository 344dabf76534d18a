#!/usr/bin/env bash
# The action's posting step: expands the SARIF inputs and runs the importer,
# which takes the pull request from the job's event and variables and writes
# the step's outputs (GITHUB_OUTPUT) and the job summary itself.
set -euo pipefail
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
  echo "::error title=notewright::no SARIF file matches: $NOTEWRIGHT_SARIF"
  exit 2
fi
exec notewright-import --min-level "$NOTEWRIGHT_MIN_LEVEL" --fail-level "${NOTEWRIGHT_FAIL_LEVEL:-none}" \
  --batch-review="$NOTEWRIGHT_BATCH_REVIEW" --token-env NOTEWRIGHT_TOKEN "${files[@]}"
