#!/usr/bin/env bash
# The Windows x86-64 cross build of both programs, with Debian's mingw-w64:
# notewright.exe and notewright-import.exe with the C++ runtime, simdjson and
# cmark-gfm linked in, and libcurl (Schannel, Windows' certificate store)
# built as a DLL that the programs load on the first request. The unit test
# suites are built too, for scripts/windows_test.sh; warnings are errors.
# The library sources are the distribution's (scripts/windows_sources.sh);
# the packages come from scripts/deps.sh windows.
#   scripts/windows_build.sh BUILD_DIR [extra cmake arguments...]
# Leaves the programs and the DLL in BUILD_DIR/stage (linked without their
# symbols) and prints that folder. NW_JOBS sets the number of parallel compile jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/windows_build.sh BUILD_DIR [cmake arguments...]}
shift
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${NW_JOBS:-$(nproc)}
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
mingw=x86_64-w64-mingw32

command -v "$mingw-g++-posix" >/dev/null ||
  { echo "windows build: $mingw-g++-posix is missing (scripts/deps.sh windows installs it)" >&2; exit 1; }

declare -A src
while read -r name path; do src[$name]=$path; done < <("$root/scripts/windows_sources.sh" "$build/sources")
deps="$build/deps"
mkdir -p "$deps"

# Builds and installs a CMake project for Windows into $deps, once: NAME,
# SOURCE, then its cmake arguments. A stamp with the arguments marks it done.
dep() {
  local name=$1 source=$2
  shift 2
  local stamp="$deps/.$name.done" want="$source $*"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && return 0
  echo "windows build: $name" >&2
  rm -rf "$build/dep-$name"
  cmake -S "$source" -B "$build/dep-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DNW_WINDOWS_DEPS="$deps" "$@" \
    > "$build/dep-$name.log" 2>&1 || { cat "$build/dep-$name.log" >&2; exit 1; }
  cmake --build "$build/dep-$name" -j"$jobs" >> "$build/dep-$name.log" 2>&1 &&
    cmake --install "$build/dep-$name" >> "$build/dep-$name.log" 2>&1 ||
    { tail -50 "$build/dep-$name.log" >&2; exit 1; }
  echo "$want" > "$stamp"
}

# Source file names (libcurl's messages name some) are kept relative to their
# tree, so that the files do not depend on the build's folders.
# libcurl speaks HTTP(S) only, through Schannel with Windows' certificate
# store: no CA file of the build machine is baked in. The proxy settings come
# from the environment, as on Linux; zlib (for compressed answers) is linked
# in, so no DLL beyond Windows' own is needed.
dep curl "${src[curl]}" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
  -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF \
  -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DCMAKE_C_FLAGS="-ffile-prefix-map=$build/sources/=" -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -s -Wl,--no-insert-timestamp"
dep cmark-gfm "${src[cmark-gfm]}" -DCMARK_SHARED=OFF -DCMARK_STATIC=ON -DCMARK_TESTS=OFF
# GoogleTest's regular expressions are POSIX's, through std::regex
# (cmake/windows/regex.h); the tests are built with the same setting.
dep googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF \
  -DCMAKE_CXX_FLAGS="-DGTEST_HAS_POSIX_RE=1 -isystem $root/cmake/windows"
# cpp-httplib is one header (the loopback server of the HTTP client's tests),
# with compression as Debian builds it.
if ! grep -q ZLIB "$deps/lib/pkgconfig/cpp-httplib.pc" 2>/dev/null; then
  mkdir -p "$deps/include" "$deps/lib/pkgconfig"
  cp "${src[cpp-httplib]}/httplib.h" "$deps/include/"
  printf '%s\n' "prefix=$deps" 'Name: cpp-httplib' 'Description: header-only HTTP library' \
    "Version: $(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$deps/include/httplib.h")" \
    'Cflags: -I${prefix}/include -DCPPHTTPLIB_ZLIB_SUPPORT' 'Libs: -lws2_32 -lz' > "$deps/lib/pkgconfig/cpp-httplib.pc"
  rm -f "$build/CMakeCache.txt"  # pkg-config's answer is cached
fi

# The tests run under Wine, in a Wine prefix of the build folder's own:
# BUILD_DIR/wine/run PROGRAM.exe ARGS... runs one. Wine keeps its server's
# files under TMPDIR: one folder of the prefix's own, so that every run
# meets the same server and leaves nothing in the TMPDIR of the caller
# (the Windows programs take their temporary folder from TEMP).
wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
mkdir -p "$build/wine"
if [ -n "$wine" ]; then
  printf '%s\n' '#!/bin/sh' "# Runs a Windows program of this build under Wine." \
    "mkdir -p '$build/wine/tmp'" \
    "export WINEPREFIX='$build/wine/prefix' TMPDIR='$build/wine/tmp' WINEDEBUG=\${WINEDEBUG:--all}" \
    "export WINEDLLOVERRIDES='mscoree,mshtml='  # no offer to install Wine's .NET and browser" \
    "exec '$wine' \"\$@\"" > "$build/wine/run"
  chmod +x "$build/wine/run"
fi

# -O2 as in the Linux build of the tests: GCC 12's -O3 warns of
# uninitialised strings in the tests' tables of cases that are not.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DNW_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root/=" \
  -DNW_WERROR=ON -DNW_PORTABLE=ON -DNW_SIMDJSON_SOURCE="${src[simdjson]}" \
  -DBUILD_TESTING=ON -DNW_BENCH=OFF ${wine:+-DCMAKE_CROSSCOMPILING_EMULATOR="$build/wine/run"} "$@" >/dev/null
cmake --build "$build" -j"$jobs" >&2
stage="$build/stage"
rm -rf "$stage"
mkdir -p "$stage"
cp "$build/src/notewright/notewright.exe" "$build/src/importer/notewright-import.exe" "$stage/"
cp "$(ls "$deps"/bin/libcurl*.dll | head -1)" "$stage/"
echo "$stage"
