#!/usr/bin/env bash
# Checks the release files that scripts/release.sh left in OUT_DIR, as a user
# gets them:
#  - SHA256SUMS matches both files; the tarball holds the two programs and
#    the README, the .deb the same two programs byte for byte;
#  - the programs need no library but glibc's (no C++ runtime, no simdjson,
#    libcurl is loaded on the first request), and glibc 2.35 at the most;
#  - the .deb's dependencies: glibc 2.35 and libcurl in either flavour;
#  - the files made again from the same build, with and without git on
#    PATH, are the same bytes (and the same as OUT_DIR's when none of the
#    runs had SOURCE_DATE_EPOCH);
#  - as root: the .deb installed on this machine with apt-get, run, removed;
#    then a minimal Debian 13 root file system (debootstrap, with nothing but
#    libcurl's two flavours and CA certificates added; kept in
#    BUILD_DIR/rootfs/) where the programs from the tarball print their
#    version and input model and post to the fake GitHub, which runs on this
#    machine's loopback outside the root; with OpenSSL's libcurl gone they use
#    GnuTLS's, with neither they stop with both loader errors; and the .deb
#    installs there with dpkg.
# The fake GitHub comes from a test build (NW_TEST_BUILD, default build/, as
# scripts/build.sh leaves it). As anyone but root the root-only checks are
# skipped with a note, except in CI. A tool it needs that is missing, or a
# root file system that cannot be entered, fails the check with a line that
# names it. With --rootfs-only it only makes the
# root file system (for CI, while the programs are still being built).
#   scripts/release_check.sh OUT_DIR [BUILD_DIR]
#   scripts/release_check.sh --rootfs-only [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
suite=trixie
rootfs_packages=(libcurl4t64 libcurl3t64-gnutls ca-certificates)
"$root/scripts/deps.sh" release
if [ "${1:-}" = --rootfs-only ]; then
  exec "$root/scripts/rootfs.sh" "$suite" "${2:-"$root/build-portable"}/rootfs/$suite.tar" "${rootfs_packages[@]}"
fi
out=$(cd "${1:?usage: scripts/release_check.sh OUT_DIR [BUILD_DIR]}" && pwd)
build=${2:-"$root/build-portable"}
fake=${NW_TEST_BUILD:-"$root/build"}/tools/fake_github/fake_github

fail() {
  echo "release check: $*" >&2
  exit 1
}
step() { echo "== $*"; }

# A missing tool must not pass for a fault of the release files.
for tool in sha256sum tar gzip dpkg-deb readelf curl jq unshare mount chroot; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh release installs the check's packages)"
done

# Makes DIR a folder of links to every command on PATH but git's.
path_without_git() {
  local dir=$1 d f
  local -a dirs
  mkdir -p "$dir"
  IFS=: read -ra dirs <<<"$PATH"
  for d in "${dirs[@]}"; do
    [ -d "$d" ] || continue
    for f in "$d"/*; do
      case "${f##*/}" in git | git-*) continue ;; esac
      if [ -x "$f" ] && [ ! -e "$dir/${f##*/}" ]; then ln -s "$f" "$dir/${f##*/}"; fi
    done
  done
}

scratch=$(mktemp -d)
chmod 755 "$scratch"  # apt-get reads the .deb as its own user
fake_pid=""
installed_deb=""
cleanup() {
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null || true
  if [ -n "$installed_deb" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq notewright >/dev/null 2>&1 || true
  fi
  # Nothing is mounted below it: the root's mounts live in private mount
  # namespaces that end with their command.
  rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT

step "checksums"
(cd "$out" && sha256sum --check --strict SHA256SUMS) | sed 's/^/   /'
tarball=$(cd "$out" && ls notewright-*-linux-*.tar.gz)
deb=$(cd "$out" && ls notewright_*.deb)
version=${tarball#notewright-}
version=${version%%-linux-*}
want="notewright $version"
# The Windows zip joins them when the release was made with it
# (NW_RELEASE_WINDOWS=1); its entries are checked here, its programs by
# scripts/windows_test.sh under Wine.
zip="notewright-$version-windows-x86_64.zip"
if grep -q "  $zip\$" "$out/SHA256SUMS"; then
  [ "$(wc -l < "$out/SHA256SUMS")" -eq 3 ] || fail "SHA256SUMS should list the tarball, the .deb and the zip"
  top=${zip%.zip}
  got=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' \
    "$out/$zip") || fail "$zip cannot be read as a zip"
  expected="$top/README.md $top/libcurl-COPYING.txt $top/libcurl.dll $top/notewright-import.exe $top/notewright.exe"
  [ "$got" = "$expected" ] || fail "$zip holds $got, not $expected"
  echo "   $zip: $got"
else
  [ "$(wc -l < "$out/SHA256SUMS")" -eq 2 ] || fail "SHA256SUMS should list the tarball and the .deb"
fi

step "contents"
mkdir "$scratch/tar"
tar -C "$scratch/tar" -xzf "$out/$tarball"
top="$scratch/tar/${tarball%.tar.gz}"
got=$(cd "$scratch/tar" && find . -type f | sort | tr '\n' ' ')
expected="./${tarball%.tar.gz}/README.md ./${tarball%.tar.gz}/bin/notewright ./${tarball%.tar.gz}/bin/notewright-import "
[ "$got" = "$expected" ] || fail "the tarball holds: $got"
mkdir "$scratch/deb"
dpkg-deb -x "$out/$deb" "$scratch/deb"
for p in notewright notewright-import; do
  cmp -s "$top/bin/$p" "$scratch/deb/usr/bin/$p" || fail "the .deb's $p is not the tarball's"
done
echo "   $tarball: bin/notewright, bin/notewright-import, README.md; $deb: the same programs"

step "libraries and glibc versions"
for p in "$top/bin/notewright" "$top/bin/notewright-import"; do
  needed=$(readelf -d "$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  for lib in $needed; do
    case "$lib" in
      libc.so.6 | libm.so.6 | ld-linux-*.so.* | libdl.so.2 | libpthread.so.0) ;;
      *) fail "$(basename "$p") needs $lib: only glibc's libraries may be needed" ;;
    esac
  done
  echo "   $(basename "$p") needs: $needed"
done
"$root/scripts/glibc_check.sh" --floor 2.35 "$top/bin/notewright" "$top/bin/notewright-import" |
  sed "s|$scratch/tar/||; s/^/   /"

step "the same files without git"
# Made again twice from the same build, with and without git on PATH and
# without SOURCE_DATE_EPOCH: both must be the same bytes, and so must the
# files checked here when they were made without SOURCE_DATE_EPOCH too.
path_without_git "$scratch/nogit-path"
! PATH="$scratch/nogit-path" command -v git >/dev/null || fail "git is still on the PATH made without it"
env -u SOURCE_DATE_EPOCH -u NW_RELEASE_WINDOWS "$root/scripts/release.sh" "$scratch/with-git" "$build" > "$scratch/release.out" 2>&1 ||
  fail "scripts/release.sh with git on PATH failed: $(cat "$scratch/release.out")"
env -u SOURCE_DATE_EPOCH -u NW_RELEASE_WINDOWS PATH="$scratch/nogit-path" "$root/scripts/release.sh" "$scratch/without-git" "$build" \
  > "$scratch/release.out" 2>&1 || fail "scripts/release.sh without git on PATH failed: $(cat "$scratch/release.out")"
cmp -s "$scratch/with-git/SHA256SUMS" "$scratch/without-git/SHA256SUMS" ||
  fail "the release files differ without git: $(diff "$scratch/with-git/SHA256SUMS" "$scratch/without-git/SHA256SUMS" | tr '\n' ' ')"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  # The Linux files: they are made again here without the Windows zip.
  grep -v "  $zip\$" "$out/SHA256SUMS" > "$scratch/linux-sums"
  cmp -s "$scratch/linux-sums" "$scratch/without-git/SHA256SUMS" ||
    fail "the release files made again differ from those in $out (made from another commit or build?): $(diff "$scratch/linux-sums" "$scratch/without-git/SHA256SUMS" | tr '\n' ' ')"
fi
echo "   made again with git$(command -v git >/dev/null || echo " (not installed)") and without: the same SHA256SUMS"

step "Debian package fields"
dpkg-deb --field "$out/$deb" Package Version Architecture Depends | sed 's/^/   /'
depends=$(dpkg-deb --field "$out/$deb" Depends)
[ "$depends" = "libc6 (>= 2.35), libcurl4 | libcurl4t64 | libcurl3-gnutls | libcurl3t64-gnutls" ] ||
  fail "unexpected Depends: $depends"
[ "$(dpkg-deb --field "$out/$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"

if [ "$(id -u)" -ne 0 ]; then
  [ "${CI:-}" = true ] && fail "the install and root file system checks need root"
  echo "   not root: the .deb was not installed and no root file system was made"
  exit 0
fi

step "apt-get install on this machine, run, remove"
if dpkg-query -W -f='${Status}' notewright 2>/dev/null | grep -q 'install ok installed'; then
  fail "a notewright package is installed already; remove it first (apt-get remove notewright)"
fi
cp "$out/$deb" "$scratch/"
installed_deb=$deb
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$scratch/$deb" >/dev/null
got=$(PATH=/usr/bin:/bin notewright -version)
[ "$got" = "$want" ] || fail "the installed notewright -version printed '$got'"
[ -x /usr/bin/notewright-import ] || fail "the package did not install /usr/bin/notewright-import"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq notewright >/dev/null
installed_deb=""
[ ! -e /usr/bin/notewright ] || fail "removing the package left /usr/bin/notewright"
echo "   $(dpkg --print-architecture) Debian $(cat /etc/debian_version): installed, $got, removed"

step "Debian $suite root file system"
[ -x "$fake" ] || fail "no fake GitHub at $fake: build it first (scripts/build.sh)"
rootfs="$build/rootfs/$suite.tar"
"$root/scripts/rootfs.sh" "$suite" "$rootfs" "${rootfs_packages[@]}"
rootdir="$scratch/root"
mkdir "$rootdir"
tar -C "$rootdir" --numeric-owner -xf "$rootfs"
mkdir -p "$rootdir/opt"
cp -a "$top" "$rootdir/opt/notewright"
echo "   $(cat "$rootdir/etc/debian_version"), glibc $(chroot "$rootdir" /usr/bin/ldd --version | sed -n '1s/.* //p')"

# Runs a command in the root, with a fresh environment (NAME=VALUE arguments
# first add to it), and /proc mounted in a mount namespace of its own.
in_root() {
  unshare --mount -- /bin/sh -c 'r=$1; shift; mount -t proc proc "$r/proc" &&
    exec chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"' sh "$rootdir" "$@"
}
nw=/opt/notewright/bin

# The root is entered in a mount namespace of its own. Where none can be made
# (inside a chroot whose / is not a mount point, in a container without the
# right to mount), say so instead of blaming the programs.
probe=$(in_root /bin/true 2>&1) ||
  fail "the Debian $suite root cannot be entered: $probe (it takes unshare --mount and mount -t proc as root, outside any chroot whose / is not a mount point)"
got=$(in_root "$nw/notewright" -version) || fail "notewright -version exited with $?"
[ "$got" = "$want" ] || fail "notewright -version printed '$got', expected '$want'"
echo "   notewright -version: $got"
in_root "$nw/notewright" -model > "$scratch/model.json" || fail "notewright -model exited with $?"
# The model follows the one line every build has always printed before it.
{
  echo "cant find description method for AirGap, please define a method 'AirGapDesc() string' in network"
  cat "$root/tests/fixtures/model.json"
} > "$scratch/model.want"
cmp -s "$scratch/model.json" "$scratch/model.want" || fail "notewright -model printed another model than tests/fixtures/model.json"
echo "   notewright -model: the input model, byte for byte"

"$fake" --seed "$root/scripts/demo/seed.json" > "$scratch/fake.out" 2>&1 &
fake_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$scratch/fake.out" && break
  sleep 0.05
done
base="http://$(sed -n 's/^listening on //p' "$scratch/fake.out")"
[ "$base" != "http://" ] || fail "the fake GitHub did not start: $(cat "$scratch/fake.out")"
# The program's review threads and table comments on the pull request.
threads() {
  curl -sf "$base/_fake/state" |
    jq -r '.pulls[0] | ([.reviewThreads[] | select(.comments[0].author == "notewright-bot") | "\(.path):\(.line)"]
      + [.issueComments[] | select(.author == "notewright-bot") | "table"]) | sort | join(" ")'
}
# Runs notewright in the root on a state file of the demo, with the fake's URL.
run_demo() {
  sed "s|BASE_URL|$base|" "$root/scripts/demo/$1" > "$rootdir/tmp/state.json"
  in_root "$nw/notewright" /tmp/state.json > "$scratch/run.out" 2>&1
}

run_demo run1.json || fail "notewright on the demo's first state file exited with $?: $(cat "$scratch/run.out")"
got=$(threads)
[ "$got" = "src/auth.c:14 src/db.c:88 table" ] || fail "after notewright the pull request holds: $got"
echo "   notewright against the fake GitHub at $base: posted $got"

# OpenSSL's flavour gone: the program loads GnuTLS's.
mkdir "$scratch/hidden"
mv "$rootdir"/usr/lib/*-linux-gnu/libcurl.so.4* "$scratch/hidden/"
run_demo run2.json || fail "notewright with GnuTLS's libcurl exited with $?: $(cat "$scratch/run.out")"
got=$(threads)
[ "$got" = "src/auth.c:14 src/db.c:83 src/db.c:88 table" ] ||
  fail "after notewright with GnuTLS's libcurl the pull request holds: $got"
echo "   without libcurl.so.4, with libcurl-gnutls.so.4: posted src/db.c:83"
# Neither: the run ends before any request, with both loaders' reasons.
mv "$rootdir"/usr/lib/*-linux-gnu/libcurl-gnutls.so.4* "$scratch/hidden/"
code=0
run_demo run2.json || code=$?
[ "$code" -eq 127 ] || fail "notewright without libcurl exited with $code, expected 127"
grep -q 'cannot load libcurl.so.4: .*; cannot load libcurl-gnutls.so.4: ' "$scratch/run.out" ||
  fail "notewright without libcurl said: $(cat "$scratch/run.out")"
echo "   without either: exit 127, $(head -c 60 "$scratch/run.out")..."
mv "$scratch/hidden/"* "$(echo "$rootdir"/usr/lib/*-linux-gnu)/"

mkdir -p "$rootdir/tmp/repo/src"
seq -f 'line %g' 100 > "$rootdir/tmp/repo/src/db.c"
cp "$root/tests/release/scan.sarif" "$rootdir/tmp/scan.sarif"
in_root NW_TOKEN=demo-token "$nw/notewright-import" --repo acme/service --pr 42 --branch feature/login \
  --api-url "$base" --root /tmp/repo --token-env NW_TOKEN /tmp/scan.sarif > "$scratch/import.out" 2>&1 ||
  fail "notewright-import exited with $?: $(cat "$scratch/import.out")"
got=$(threads)
[ "$got" = "src/auth.c:14 src/db.c:83 src/db.c:85 src/db.c:88 table" ] || fail "after notewright-import the pull request holds: $got"
echo "   $(grep -m1 'results in' "$scratch/import.out")"

cp "$out/$deb" "$rootdir/tmp/"
in_root dpkg -i "/tmp/$deb" > "$scratch/dpkg.out" 2>&1 || fail "dpkg -i in the root failed: $(cat "$scratch/dpkg.out")"
got=$(in_root notewright -version)
[ "$got" = "$want" ] || fail "the .deb's notewright -version printed '$got' in the root"
echo "   dpkg -i $deb: installed, $got"
echo "release check: passed"
