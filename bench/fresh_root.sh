#!/usr/bin/env bash
# Measures the quick start as a new user meets it: the README's command
# (scripts/demo.sh or scripts/test.sh) in a fresh Debian 12 root file system
# (debootstrap --variant=minbase bookworm: nothing but the base system),
# as root, on a copy of this checkout. Prints the packages the command
# installed, the time of the installation, and the time of the whole command
# with the build given JOBS cores. Needs root, debootstrap (scripts/deps.sh
# release) and the network to Debian's archive.
#   bench/fresh_root.sh demo|test [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:?usage: bench/fresh_root.sh demo|test [JOBS]}
jobs=${2:-$(nproc)}
case "$what" in
  demo | test) ;;
  *) echo "usage: bench/fresh_root.sh demo|test [JOBS]" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "fresh_root: needs root (debootstrap, chroot)" >&2; exit 1; }

cache="$root/build-fresh"
"$root/scripts/rootfs.sh" bookworm "$cache/bookworm.tar"
scratch=$(mktemp -d "$cache/root.XXXXXX")
trap 'rm -rf --one-file-system "$scratch"' EXIT
r="$scratch/root"
mkdir "$r"
tar -C "$r" --numeric-owner -xf "$cache/bookworm.tar"
cp /etc/resolv.conf "$r/etc/resolv.conf"
# The checkout as committed, without builds: what a clone holds.
mkdir "$r/src"
if command -v git >/dev/null && git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$root" archive HEAD | tar -C "$r/src" -x
else
  tar -C "$root" --exclude='./build*' -c . | tar -C "$r/src" -x
fi

# A command in the root with a fresh environment, /proc and /dev mounted in
# a mount namespace of its own (they go with it).
in_root() {
  unshare --mount -- /bin/sh -c 'r=$1; shift; mount -t proc proc "$r/proc" && mount --rbind /dev "$r/dev" &&
    exec chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"' sh "$r" "$@"
}
packages() { in_root dpkg-query -W -f '.\n' | wc -l; }
now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.0f s", ns / 1e9 }'; }

before=$(packages)
t0=$(now)
in_root /usr/bin/env DEBIAN_FRONTEND=noninteractive /src/scripts/deps.sh "$what" > "$scratch/deps.log" 2>&1 ||
  { tail -20 "$scratch/deps.log" >&2; exit 1; }
t1=$(now)
after=$(packages)
in_root /usr/bin/env NW_JOBS="$jobs" /bin/bash -c "cd /src && scripts/$what.sh" > "$scratch/run.log" 2>&1 ||
  { tail -40 "$scratch/run.log" >&2; exit 1; }
t2=$(now)
echo "scripts/$what.sh in a fresh bookworm minbase root, build on $jobs cores:"
echo "   $((after - before)) packages installed in $(seconds $((t1 - t0)))"
echo "   $(seconds $((t2 - t0))) in all (installation, build and run)"
tail -3 "$scratch/run.log" | sed 's/^/   | /'
