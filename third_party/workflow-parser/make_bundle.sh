#!/usr/bin/env bash
# Remakes workflow-parser.mjs and LICENSE: installs GitHub's workflow parser,
# its three dependencies and esbuild, all at fixed versions, from the npm
# registry into a temporary folder outside the repository, and bundles the
# parser's workflow and action entry points into one ES module that Node.js
# runs alone. Needs npm; run it by hand (the tests only read the bundle).
#   third_party/workflow-parser/make_bundle.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=(@actions/workflow-parser@0.3.61 @actions/expressions@0.3.61 cronstrue@2.61.0 yaml@2.9.1)
esbuild=esbuild@0.28.2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo '{"private": true}' > package.json
npm install --no-audit --no-fund --no-package-lock --silent "${packages[@]}" "$esbuild"
cat > entry.mjs <<'ENTRY'
export * from "@actions/workflow-parser";
export { parseAction, convertActionTemplate } from "@actions/workflow-parser/actions/index";
ENTRY
# The yaml package's Node.js build is CommonJS and requires Node.js's own
# modules, which an ES module can only do through createRequire.
npx --no-install esbuild entry.mjs --bundle --platform=node --format=esm --target=node20 \
  --legal-comments=inline --log-level=warning \
  '--banner:js=import { createRequire } from "node:module"; const require = createRequire(import.meta.url);' \
  --outfile="$here/workflow-parser.mjs"
for p in @actions/workflow-parser @actions/expressions cronstrue yaml; do
  version=$(node -p "require('./node_modules/$p/package.json').version")
  echo "== $p $version"
  echo
  cat "node_modules/$p/LICENSE"
  echo
done > "$here/LICENSE"
