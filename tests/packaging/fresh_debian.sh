#!/usr/bin/env bash
# Tries the project's own set-up on a fresh Debian 12 as a user would: a minimal debootstrap
# chroot from Debian's mirror, a clean clone of one revision copied into it, and there
# scripts/run.sh (up to the window, which finds no display), a user without sudo asking
# scripts/setup.sh what is missing, scripts/test.sh, scripts/package.sh, and the scripts that
# build with clang (scripts/fuzz.sh for a few seconds, scripts/test_clang.sh). Prints for each step
# the packages it installed, their download and disk size, the time, and for the tests the count
# that passed and those that skipped (fresh_debian_steps.sh does the steps).
# Not part of CI: it needs root, about 4 GB of disk and 300 MB from the mirror, and takes about
# ten minutes on 8 processors. The chroot runs in a mount and PID namespace of its own, so its
# mounts and its processes end with it; the chroot folder is removed at the end.
# Usage (as root): tests/packaging/fresh_debian.sh [REVISION, default HEAD]
#   LPT_DEBIAN_MIRROR   the mirror (default http://deb.debian.org/debian)
#   LPT_FRESH_CPUS      the processors the chroot gets, as taskset takes them (default 0-7: the
#                       scripts build with one job per processor they see)
#   LPT_FRESH_LOGS      where the steps' whole output is kept (default a new folder under /tmp)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
revision=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")
mirror=${LPT_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" = 0 ] || { echo "$0: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
command -v debootstrap >/dev/null || "$repo/scripts/install_missing.sh" debootstrap

root=$(mktemp -d /tmp/lptanalyzer-debian.XXXXXX)
chmod 755 "$root"  # the chroot's / as on any system: every user can reach /usr
logs=${LPT_FRESH_LOGS:-$(mktemp -d /tmp/lptanalyzer-fresh-logs.XXXXXX)}
mkdir -p "$logs"
cleanup() {
  # The namespace's mounts went with it; should one still show here, the folder stays.
  if grep -qF " $root/" /proc/self/mountinfo; then
    echo "$0: mounts left under $root; not removing it" >&2
    return
  fi
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "# revision $(git -C "$repo" log -1 --format='%h %s' "$revision")"
echo "# debootstrap --variant=minbase bookworm $root $mirror"
start=$(date +%s)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
  { tail -n 30 "$logs/debootstrap.log"; exit 1; }
echo "# debootstrap: $(($(date +%s) - start)) s, $(chroot "$root" dpkg-query -W | wc -l) packages"
# The chroot reaches the mirror through this machine's name servers.
cp /etc/resolv.conf "$root/etc/resolv.conf"

git clone --quiet --no-checkout "$repo" "$root/root/lptanalyzer"
git -C "$root/root/lptanalyzer" checkout --quiet --detach "$revision"

unshare --mount --pid --fork --kill-child \
  bash "$here/fresh_debian_steps.sh" "$root" "${LPT_FRESH_CPUS:-0-7}" "$logs"
