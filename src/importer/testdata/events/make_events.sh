#!/usr/bin/env bash
# Copies GitHub's published example webhook payloads that the importer's
# tests read out of the npm package @octokit/webhooks-examples 7.6.1 (needs
# npm and python3; run by hand, the tests only read the copies). Each file
# is one element of "examples" of one event in api.github.com/index.json,
# written with two-blank indentation and keys in the package's order.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && npm pack --silent @octokit/webhooks-examples@7.6.1 >/dev/null && tar xzf octokit-webhooks-examples-7.6.1.tgz)
python3 - "$scratch/package/api.github.com/index.json" "$here" <<'PY'
import json, sys
events = {e["name"]: e["examples"] for e in json.load(open(sys.argv[1]))}
# file name: (event, index of the example)
wanted = {
    "pull_request.opened.json": ("pull_request", 0),
    "workflow_run.completed.json": ("workflow_run", 1),
    "workflow_run.completed.with_pull_requests.json": ("workflow_run", 2),
    "push.json": ("push", 4),
}
for name, (event, index) in wanted.items():
    with open(f"{sys.argv[2]}/{name}", "w") as f:
        json.dump(events[event][index], f, indent=2, ensure_ascii=False)
        f.write("\n")
PY
