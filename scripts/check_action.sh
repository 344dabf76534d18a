#!/usr/bin/env bash
# Checks action.yml and the README's example workflows offline: the structure
# GitHub expects of a composite action (every input described, every
# referenced input defined, every step that runs a command names its shell,
# every script it calls present and executable, every output described and
# taken from the posting step), that the first example runs the action with
# its inputs on pull requests, that the pair for forks keeps the pull
# request's code away from the write token, and that the posting step
# expands its SARIF input and passes its inputs on as documented. (Their layout is scripts/lint.sh's part,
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
pair=$(mktemp -d)
trap 'rm -f "$example"; rm -rf "$pair"' EXIT
scripts/readme_example.sh > "$example" || { echo "README.md: no yaml example that uses the action" >&2; exit 1; }
for f in scan.yml post-findings.yml; do
  scripts/readme_example.sh "$f" > "$pair/$f" || { echo "README.md: no example workflow $f" >&2; exit 1; }
done
"$python" - action.yml "$example" "$pair/scan.yml" "$pair/post-findings.yml" <<'PY'
import os, re, sys, yaml

problems = []
action = yaml.safe_load(open(sys.argv[1]))
example = yaml.safe_load(open(sys.argv[2]))
scan = yaml.safe_load(open(sys.argv[3]))
post = yaml.safe_load(open(sys.argv[4]))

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

# The outputs are the importer's counts, which it writes to GITHUB_OUTPUT in
# the posting step.
ids = {step.get("id") for step in steps}
for name, decl in (action.get("outputs") or {}).items():
    if not (decl or {}).get("description"):
        problems.append(f"action.yml: output '{name}' has no description")
    m = re.fullmatch(r"\$\{\{ steps\.([A-Za-z0-9_-]+)\.outputs\.([A-Za-z0-9_-]+) \}\}", str((decl or {}).get("value", "")))
    if not m or m.group(1) not in ids or m.group(2) != name:
        problems.append(f"action.yml: output '{name}' is not the posting step's output of that name")
want_outputs = {"findings", "posted", "already-present", "resolved", "outside-diff", "failed"}
if set(action.get("outputs") or {}) != want_outputs:
    problems.append(f"action.yml: the outputs are not {sorted(want_outputs)}")

# The pair for forks: the scan runs the pull request's code with nothing to
# write with; the posting workflow has the write token and runs none of it.
def events(wf):
    return wf.get("on", wf.get(True)) or {}
def all_steps(wf):
    return [s for job in (wf.get("jobs") or {}).values() for s in (job.get("steps") or [])]
if set(events(scan)) != {"pull_request"}:
    problems.append("README scan.yml: not triggered by pull_request alone")
if any(v != "read" for v in (scan.get("permissions") or {"all": "default"}).values()):
    problems.append("README scan.yml: its permissions are not all read-only")
if "secrets." in open(sys.argv[3]).read():
    problems.append("README scan.yml: uses a secret")
uploads = [s for s in all_steps(scan) if str(s.get("uses", "")).startswith("actions/upload-artifact@")]
if not uploads:
    problems.append("README scan.yml: does not upload the SARIF files")
run = events(post).get("workflow_run") or {}
if scan.get("name") not in (run.get("workflows") or []) or run.get("types") != ["completed"]:
    problems.append("README post-findings.yml: not started when the scan workflow completes")
perms = post.get("permissions") or {}
for p, level in (("pull-requests", "write"), ("issues", "write"), ("actions", "read")):
    if perms.get(p) != level:
        problems.append(f"README post-findings.yml: permission '{p}: {level}' is missing")
steps_post = all_steps(post)
for s in steps_post:
    if "run" in s:
        problems.append("README post-findings.yml: runs a command; only the action may run there")
    if str(s.get("uses", "")).startswith("actions/checkout@"):
        problems.append("README post-findings.yml: checks out code")
downloads = [s for s in steps_post if str(s.get("uses", "")).startswith("actions/download-artifact@")]
posts = [s for s in steps_post if "notewright@" in str(s.get("uses", ""))]
if not downloads or not posts:
    problems.append("README post-findings.yml: does not download the artifact and post it with the action")
else:
    got, up = downloads[0].get("with") or {}, uploads[0].get("with") or {} if uploads else {}
    if got.get("name") != up.get("name"):
        problems.append("README post-findings.yml: downloads another artifact than the scan uploads")
    if got.get("run-id") != "${{ github.event.workflow_run.id }}":
        problems.append("README post-findings.yml: does not download the artifact of the run that started it")
    if (posts[0].get("with") or {}).get("sarif") != got.get("path"):
        problems.append("README post-findings.yml: the action does not read the downloaded files")
    for name in (posts[0].get("with") or {}):
        if name not in inputs:
            problems.append(f"README post-findings.yml: input '{name}' is not an input of the action")
conditions = " ".join(str(job.get("if", "")) for job in (post.get("jobs") or {}).values())
if "github.event.workflow_run.event == 'pull_request'" not in conditions:
    problems.append("README post-findings.yml: posts for runs that no pull request started")

for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# The action's posting step expands its SARIF input as documented: paths and
# globs split at blanks and line breaks, a folder for its *.sarif files; it
# passes them after "--", a relative one after "./", so that no file's name
# is taken for an option.
scratch=$(mktemp -d)
trap 'rm -f "$example"; rm -rf "$pair" "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/work/out/deep"
touch "$scratch/work/a.sarif" "$scratch/work/out/b.sarif" "$scratch/work/out/c.sarif" "$scratch/work/out/deep/d.sarif" \
  "$scratch/work/--out=e.sarif" "$scratch/abs.sarif"
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' > "$scratch/bin/notewright-import"
chmod +x "$scratch/bin/notewright-import"
got=$(cd "$scratch/work" && PATH="$scratch/bin:$PATH" NOTEWRIGHT_SARIF=$'a.sarif\n  out  **/d.sarif --*.sarif '"$scratch/abs.sarif" \
      NOTEWRIGHT_MIN_LEVEL=warning NOTEWRIGHT_FAIL_LEVEL=error NOTEWRIGHT_BATCH_REVIEW=false \
      "$root/scripts/action/post.sh")
want=$'--min-level\nwarning\n--fail-level\nerror\n--batch-review=false\n--token-env\nNOTEWRIGHT_TOKEN\n--\n'
want+=$'./a.sarif\n./out/b.sarif\n./out/c.sarif\n./out/deep/d.sarif\n./--out=e.sarif\n'"$scratch/abs.sarif"
if [ "$got" != "$want" ]; then
  echo "scripts/action/post.sh passed other arguments:" >&2
  echo "$got" >&2
  exit 1
fi

# Without a file the posting step stops with one error annotation, which
# quotes the input as the runner shows command data: "%", CR and LF escaped,
# so that no line of it becomes a command of its own.
cases=(
  "none/*.sarif|none/*.sarif"
  $'a/*.sarif\n::add-mask::x*\r\n##[stop-commands]t|a/*.sarif%0A::add-mask::x*%0D%0A##[stop-commands]t'
  "100%0A*.sarif|100%250A*.sarif"
)
for c in "${cases[@]}"; do
  input=${c%%|*}
  got=$(cd "$scratch/work" && PATH="$scratch/bin:$PATH" NOTEWRIGHT_SARIF=$input NOTEWRIGHT_MIN_LEVEL=note \
    NOTEWRIGHT_BATCH_REVIEW=true "$root/scripts/action/post.sh" 2>&1; echo "|$?")
  want="::error title=notewright::no SARIF file matches: ${c#*|}"$'\n|2'
  if [ "$got" != "$want" ]; then
    printf 'scripts/action/post.sh without a file for %q printed:\n%s\n' "$input" "$got" >&2
    exit 1
  fi
done

# The scripts' other lines: plain ones show CR and LF and get a zero-width
# joiner into "::" at their start and every "##[", as the programs write
# them; annotations escape their data as the runner reads it.
joiner=$'\xe2\x80\x8d'
cases=(
  "say|plain words, 100%|plain words, 100%"
  $'say|from a\r\nb|from a\\r\\nb'
  "say|at https://x/##[add-mask]y ##[|at https://x/#$joiner#[add-mask]y #$joiner#["
  "say|  ::stop-commands::t|  :$joiner:stop-commands::t"
  $'annotate notice|a\n::set-output name=x::y\r 100% ##[|::notice title=notewright::a%0A::set-output name=x::y%0D 100%25 ##['
)
for c in "${cases[@]}"; do
  call=${c%%|*} rest=${c#*|}
  text=${rest%%|*} want=${rest#*|}
  got=$(. "$root/scripts/action/commands.sh" && $call "$text"; echo "|")
  if [ "$got" != "$want"$'\n|' ]; then
    printf 'scripts/action/commands.sh: %s %q printed %q, not %q\n' "$call" "$text" "$got" "$want" >&2
    exit 1
  fi
done
echo "action.yml, its posting step and the README's example workflows: OK"
