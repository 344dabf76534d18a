#!/usr/bin/env bash
# action.yml, the workflows under .github/workflows and the README's example
# workflows, read by GitHub's own parser (check_workflows.mjs): each must
# pass. Two broken files must fail with the parser's message, so a parser
# that stopped reporting would be noticed.
#   tests/actions/check_workflows.sh PARSER_DIR
# PARSER_DIR is where scripts/workflow_parser.sh installed the parser (the
# test build's workflow-parser/); nothing is downloaded here.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
parser=${1:?usage: tests/actions/check_workflows.sh PARSER_DIR}
check="$root/tests/actions/check_workflows.mjs"
[ -d "$parser/node_modules/@actions/workflow-parser" ] ||
  { echo "no workflow parser in $parser: scripts/workflow_parser.sh installs it (scripts/test.sh runs it)"; exit 1; }
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/readme"
scripts/readme_example.sh --into "$work/readme" || { echo "README.md: no example workflows"; exit 1; }
shopt -s nullglob
workflows=(.github/workflows/*.yml)
[ ${#workflows[@]} -gt 0 ] || { echo "no workflows under .github/workflows"; exit 1; }
examples=("$work"/readme/*.yml)
[ ${#examples[@]} -ge 3 ] || { echo "README.md: fewer than three example workflows (the action's, the pair for forks)"; exit 1; }
node "$check" "$parser" action.yml "${workflows[@]}" "${examples[@]}"

failed=0
expect_error() {  # FILE TEXT
  local out
  if out=$(node "$check" "$parser" "$1" 2>&1); then
    echo "$1 passed, but it is broken"
    failed=1
  elif ! grep -qF -- "$2" <<<"$out"; then
    echo "$1 failed without saying: $2"
    echo "$out"
    failed=1
  else
    echo "$1: refused as expected"
  fi
}
expect_error tests/actions/testdata/broken_action/action.yml "Required property is missing: shell"
expect_error tests/actions/testdata/broken_workflow.yml "Job 'publish' depends on unknown job 'biuld'."
exit "$failed"
