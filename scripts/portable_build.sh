#!/usr/bin/env bash
# The portable build of both programs, as the release and the action's
# build from a branch make it: the C++ runtime and simdjson (the source the
# distribution ships, fetched by scripts/simdjson_source.sh into
# BUILD_DIR/simdjson) linked in, libcurl loaded on the first request, glibc
# 2.35 or newer. Leaves the stripped programs in BUILD_DIR/stage/bin and
# prints that folder. The packages come from scripts/deps.sh portable.
#   scripts/portable_build.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/portable_build.sh BUILD_DIR}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# The code needs std::expected: GCC 12 or newer. Take CXX when given, else
# the first g++ that has it.
probe() {
  printf '#include <expected>\nstd::expected<int, int> x;\n' |
    "$1" -std=c++23 -fsyntax-only -x c++ - >/dev/null 2>&1
}
if [ -z "${CXX:-}" ]; then
  for cand in g++ g++-14 g++-13 g++-12; do
    if command -v "$cand" >/dev/null && probe "$cand"; then
      export CXX=$cand
      break
    fi
  done
fi
if [ -z "${CXX:-}" ] || ! probe "$CXX"; then
  echo "portable build: no C++ compiler with std::expected (GCC 12 or newer) was found" >&2
  exit 1
fi

simdjson=$("$root/scripts/simdjson_source.sh" "$build/simdjson")
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNW_WERROR=ON \
  -DBUILD_TESTING=OFF -DNW_BENCH=OFF -DNW_FAKE_GITHUB=OFF \
  -DNW_PORTABLE=ON -DNW_SIMDJSON_SOURCE="$simdjson" >/dev/null
cmake --build "$build" -j"${NW_JOBS:-$(nproc)}" --target notewright notewright-import >&2
stage="$build/stage"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
got=$(cd "$stage" && find . -type f | sort | tr '\n' ' ')
if [ "$got" != "./bin/notewright ./bin/notewright-import " ]; then
  echo "portable build: the install holds other files than the two programs: $got" >&2
  exit 1
fi
echo "$stage/bin"
