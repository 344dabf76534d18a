#!/usr/bin/env bash
# Checks action.yml and the README's example workflow offline: the structure
# GitHub expects of a composite action (every input described, every
# referenced input defined, every step that runs a command names its shell,
# every script it calls present and executable), that the example runs the
# action with its inputs on pull requests, and that the posting step expands
# its SARIF input as documented. (Their layout is scripts/lint.sh's part,
# their schema GitHub's parser's: tests/actions/check_workflows.mjs.)
# PyYAML comes from Debian's python3-yaml (scripts/deps.sh test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
python=""
for p in /usr/bin/python3 python3; do
  if "$p" -c 'import yaml' 2>/dev/null; then python=$p; break; fi
done
[ -n "$python" ] || { echo "no python3 with PyYAML: run scripts/deps.sh test" >&2; exit 1; }
example=$(mktemp)
trap 'rm -f "$example"' EXIT
scripts/readme_example.sh > "$example" || { echo "README.md: no yaml example that uses the action" >&2; exit 1; }
"$python" - action.yml "$example" <<'PY'
import os, re, sys, yaml

problems = []
action = yaml.safe_load(open(sys.argv[1]))
example = yaml.safe_load(open(sys.argv[2]))

for key in ("name", "description", "runs"):
    if not action.get(key):
        problems.append(f"action.yml: '{key}' is missing")
inputs = action.get("inputs") or {}
for name, decl in inputs.items():
    if not (decl or {}).get("description"):
        problems.append(f"action.yml: input '{name}' has no description")
runs = action.get("runs") or {}
if runs.get("using") != "composite":
    problems.append("action.yml: runs.using is not 'composite'")
steps = runs.get("steps") or []
if not steps:
    problems.append("action.yml: runs.steps is empty")
text = open(sys.argv[1]).read()
for used in sorted(set(re.findall(r"inputs\.([A-Za-z0-9_-]+)", text))):
    if used not in inputs:
        problems.append(f"action.yml: inputs.{used} is used but not defined")
for i, step in enumerate(steps):
    if "run" in step:
        if "shell" not in step:
            problems.append(f"action.yml: step {i} runs a command without 'shell'")
        for script in re.findall(r"\$GITHUB_ACTION_PATH/([^\"' ]+)", step["run"]):
            if not os.access(script, os.X_OK):
                problems.append(f"action.yml: step {i} calls {script}, which is not an executable file")
    elif "uses" not in step:
        problems.append(f"action.yml: step {i} neither runs nor uses anything")

on = example.get("on", example.get(True)) or {}
if "pull_request" not in on and "pull_request_target" not in on:
    problems.append("README example: not triggered by pull requests")
perms = example.get("permissions") or {}
for p in ("pull-requests", "issues"):
    if perms.get(p) != "write":
        problems.append(f"README example: permission '{p}: write' is missing")
uses = [s for job in (example.get("jobs") or {}).values() for s in (job.get("steps") or [])
        if "notewright@" in str(s.get("uses", ""))]
if not uses:
    problems.append("README example: no step uses the action")
for s in uses:
    given = s.get("with") or {}
    for name in given:
        if name not in inputs:
            problems.append(f"README example: input '{name}' is not an input of the action")
    for name, decl in inputs.items():
        if (decl or {}).get("required") and name not in given:
            problems.append(f"README example: required input '{name}' is not given")

for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# The action's posting step expands its SARIF input as documented: paths and
# globs split at blanks and line breaks, a folder for its *.sarif files.
scratch=$(mktemp -d)
trap 'rm -f "$example"; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/work/out/deep"
touch "$scratch/work/a.sarif" "$scratch/work/out/b.sarif" "$scratch/work/out/c.sarif" "$scratch/work/out/deep/d.sarif"
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' > "$scratch/bin/notewright-import"
chmod +x "$scratch/bin/notewright-import"
got=$(cd "$scratch/work" && PATH="$scratch/bin:$PATH" NOTEWRIGHT_SARIF=$'a.sarif\n  out  **/d.sarif' \
      NOTEWRIGHT_MIN_LEVEL=warning NOTEWRIGHT_BATCH_REVIEW=false "$root/scripts/action/post.sh")
want=$'--min-level\nwarning\n--batch-review=false\n--token-env\nNOTEWRIGHT_TOKEN\na.sarif\nout/b.sarif\nout/c.sarif\nout/deep/d.sarif'
if [ "$got" != "$want" ]; then
  echo "scripts/action/post.sh passed other arguments:" >&2
  echo "$got" >&2
  exit 1
fi
if (cd "$scratch/work" && PATH="$scratch/bin:$PATH" NOTEWRIGHT_SARIF='none/*.sarif' NOTEWRIGHT_MIN_LEVEL=note \
    NOTEWRIGHT_BATCH_REVIEW=true "$root/scripts/action/post.sh" >/dev/null); then
  echo "scripts/action/post.sh ran without any SARIF file" >&2
  exit 1
fi
echo "action.yml, its posting step and the README example: OK"
