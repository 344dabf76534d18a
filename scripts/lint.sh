#!/usr/bin/env bash
# Style checks with clang-format-19, clang-tidy-19 and yamllint:
#  - clang-format (.clang-format) on every C++ file of the repository;
#  - yamllint (.yamllint) on action.yml, the workflows and the README's
#    example workflows;
#  - clang-tidy (.clang-tidy) on the .cc files changed since the merge base
#    with BASE (default: main), or on all of them with --all. It reads the
#    compile commands of BUILD_DIR (default: build/, as scripts/build.sh
#    leaves it).
# Installs its tools and git when missing (scripts/deps.sh lint); stops with
# exit 1, naming what is missing, when one of them is not there all the same
# or the repository is not a git work tree.
# Exits 1 when either finds something. With --report-only it prints the
# findings and a count, and exits 0.
#   scripts/lint.sh [--all | --base BASE] [--report-only] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

all=false
base=main
report_only=false
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --all) all=true ;;
    --base) base=${2:?--base needs a ref}; shift ;;
    --report-only) report_only=true ;;
    -*) echo "usage: scripts/lint.sh [--all | --base BASE] [--report-only] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$1 ;;
  esac
  shift
done

"$root/scripts/deps.sh" lint

# Each check lists its files with git and needs its tool: without them it
# would find nothing to check and pass.
for tool in git clang-format-19 clang-tidy-19 yamllint; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is missing (scripts/deps.sh lint installs it)" >&2; exit 1; }
done
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "lint: $root is not a git work tree: the files to check are the ones git lists" >&2; exit 1; }

problems=0

echo "== clang-format"
mapfile -t sources < <(git ls-files '*.cc' '*.h')
[ ${#sources[@]} -gt 0 ] || { echo "lint: git lists no C++ files" >&2; exit 1; }
unformatted=()
for f in "${sources[@]}"; do
  clang-format-19 --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf '   not formatted: %s\n' "${unformatted[@]}"
  echo "   ${#unformatted[@]} of ${#sources[@]} files; clang-format-19 -i FILE... formats them"
  problems=$((problems + ${#unformatted[@]}))
else
  echo "   ${#sources[@]} files formatted"
fi

echo "== yamllint"
examples=$(mktemp -d)
scripts/readme_example.sh --into "$examples" || echo "   README.md has no example workflows"
mapfile -t yamls < <(git ls-files action.yml '.github/workflows/*.yml')
[ ${#yamls[@]} -gt 0 ] || { echo "lint: git lists neither action.yml nor a workflow" >&2; exit 1; }
if found=$(yamllint -c .yamllint -f parsable "${yamls[@]}" "$examples"/*.yml); then
  echo "   ${#yamls[@]} files and the README's examples clean"
else
  sed "s|^$examples/|README.md example |; s/^/   /" <<<"$found"
  problems=$((problems + $(wc -l <<<"$found")))
fi
rm -rf "$examples"

echo "== clang-tidy"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: no $build/compile_commands.json; build first (scripts/build.sh)" >&2
  exit 1
fi
if $all; then
  mapfile -t units < <(git ls-files '*.cc')
else
  units=()
  if merge_base=$(git merge-base HEAD "$base" 2>/dev/null); then
    mapfile -t units < <(git diff --name-only --diff-filter=d "$merge_base" -- '*.cc')
  else
    echo "   no $base in this clone to compare with"
  fi
fi
# Only the files the build compiles (fuzz targets need their own build).
checked=()
for f in "${units[@]}"; do
  grep -q "\"file\": \"$root/$f\"" "$build/compile_commands.json" && checked+=("$f")
done
if [ ${#checked[@]} -eq 0 ]; then
  echo "   no changed files to check"
else
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if printf '%s\n' "${checked[@]}" |
      xargs -P"${NW_JOBS:-$(nproc)}" -n4 clang-tidy-19 -p "$build" --quiet \
        --extra-arg=-Wno-unknown-warning-option >"$log" 2>/dev/null; then
    echo "   ${#checked[@]} files clean"
  else
    grep -E 'warning:|error:' "$log" | sort -u | sed 's/^/   /'
    n=$(grep -cE 'warning:|error:' "$log" || true)
    echo "   findings in ${#checked[@]} files: $n"
    problems=$((problems + (n > 0 ? n : 1)))
  fi
fi

if [ "$problems" -gt 0 ]; then
  if $report_only; then
    echo "lint: $problems findings (reported only)"
    exit 0
  fi
  echo "lint: $problems findings" >&2
  exit 1
fi
echo "lint: clean"
