#!/usr/bin/env bash
# Makes a minimal Debian root file system of release SUITE (debootstrap's
# minbase) with PACKAGES added, as a tar file at TARBALL, and keeps it: a
# later call with the same suite and packages returns at once. Needs root and
# debootstrap. Debian's archive is taken from apt's lists of this machine, or
# from NW_DEBIAN_MIRROR.
#   scripts/rootfs.sh SUITE TARBALL [PACKAGE...]
set -euo pipefail
suite=${1:?usage: scripts/rootfs.sh SUITE TARBALL [PACKAGE...]}
tarball=${2:?usage: scripts/rootfs.sh SUITE TARBALL [PACKAGE...]}
shift 2
include=$(printf '%s\n' "$@" | sort -u | paste -sd, -)
stamp="$suite minbase ${include:-nothing added}"
if [ -f "$tarball" ] && [ "$(cat "$tarball.made" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi
[ "$(id -u)" -eq 0 ] || { echo "rootfs: debootstrap needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "rootfs: debootstrap is missing (scripts/deps.sh release)" >&2; exit 1; }

mirror=${NW_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
  # The archive of the distribution itself, not its security or update suites.
  mirror=$(apt-get indextargets --format '$(ORIGIN) $(RELEASE) $(REPO_URI)' |
    awk '$1 == "Debian" && $2 !~ /-/ { print $3; exit }')
fi
[ -n "$mirror" ] || { echo "rootfs: apt knows no Debian archive here; set NW_DEBIAN_MIRROR" >&2; exit 1; }

mkdir -p "$(dirname "$tarball")"
work=$(mktemp -d "$(dirname "$tarball")/rootfs.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
echo "rootfs: debootstrap $suite${include:+ with $include}" >&2
if ! debootstrap --variant=minbase ${include:+--include="$include"} "$suite" "$work/root" "$mirror" \
    >"$work/log" 2>&1; then
  tail -20 "$work/log" >&2
  exit 1
fi
# apt's downloads and lists are of no use to the tests; they are most of the size.
rm -rf "${work:?}/root/var/cache/apt/"* "${work:?}/root/var/lib/apt/lists/"*
rm -f "$tarball.made"
tar -C "$work/root" --numeric-owner -cf "$tarball.part" .
mv "$tarball.part" "$tarball"
echo "$stamp" > "$tarball.made"
