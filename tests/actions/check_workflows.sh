#!/usr/bin/env bash
# action.yml, the workflows under .github/workflows and the README's example
# workflows, read by GitHub's own parser (check_workflows.mjs, with the bundle
# in third_party/workflow-parser/): each must pass. Two broken files must fail
# with the parser's message, so a parser that stopped reporting would be
# noticed. Needs Node.js alone; nothing is downloaded.
#   tests/actions/check_workflows.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/tests/actions/check_workflows.mjs"
command -v node >/dev/null || { echo "node is missing (scripts/deps.sh test installs Node.js)"; exit 1; }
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
node "$check" action.yml "${workflows[@]}" "${examples[@]}"

failed=0
expect_error() {  # FILE TEXT
  local out
  if out=$(node "$check" "$1" 2>&1); then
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
