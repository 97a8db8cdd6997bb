#!/usr/bin/env bash
# Tries the project as a user would on a fresh Debian 12 (bookworm) or 13 (trixie): a minimal
# debootstrap chroot from Debian's mirror, a clean clone of one revision copied into it, and there,
# as root or as an ordinary user, the README's two commands (scripts/run.sh up to the window, which
# finds no display; scripts/test.sh), scripts/package.sh, scripts/check_package.sh, the package
# installed and a --capture of the installed program, then the scripts that build with clang
# (scripts/fuzz.sh for a few seconds, scripts/test_clang.sh). Prints for each step its exit status,
# the packages it installed, their download and disk size, the time, and for the tests the count
# that passed, failed and skipped (fresh_debian_steps.sh does the steps).
#   AS root    every step as root
#   AS sudo    as the user lpt, whom sudo lets in (without a password: no one is there to type it)
#   AS user    as the user lpt, with sudo installed but not allowed to use it: a step that stops
#              with the line naming what to install as root is followed by that command, as root,
#              and the step once more
# Not part of CI: it needs root, about 5 GB of disk and 350 MB from the mirror, and takes 10 to 15
# minutes on 8 processors. Debian 12's debootstrap knows trixie (as sid's script) and its
# debian-archive-keyring holds trixie's keys. The chroot runs in a mount and PID namespace of its
# own, so its mounts and its processes end with it; the chroot folder is removed at the end.
# Usage (as root): tests/packaging/fresh_debian.sh RELEASE [AS, default root] [REVISION, default HEAD]
#   LPT_DEBIAN_MIRROR   the mirror (default http://deb.debian.org/debian)
#   LPT_FRESH_CPUS      the processors the chroot gets, as taskset takes them (default 0-7: the
#                       scripts build with one job per processor they see)
#   LPT_FRESH_LOGS      where the steps' whole output is kept (default a new folder under /tmp)
set -euo pipefail
usage="usage: $0 bookworm|trixie [root|sudo|user] [REVISION]"
release=${1:?$usage}
as=${2:-root}
case "$as" in root | sudo | user) ;; *) echo "$usage" >&2; exit 2 ;; esac
here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
revision=$(git -C "$repo" rev-parse --verify "${3:-HEAD}^{commit}")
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
echo "# debootstrap --variant=minbase $release $root $mirror; the steps as $as"
start=$(date +%s)
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
  { tail -n 30 "$logs/debootstrap.log"; exit 1; }
echo "# debootstrap: $(($(date +%s) - start)) s, $(chroot "$root" dpkg-query -W | wc -l) packages," \
  "$(sed -n 's/^PRETTY_NAME="\(.*\)"$/\1/p' "$root/etc/os-release")"
# The chroot reaches the mirror through this machine's name servers, and knows its host name
# (sudo looks it up).
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/hosts "$root/etc/hosts"

git clone --quiet --no-checkout "$repo" "$root/root/lptanalyzer"
git -C "$root/root/lptanalyzer" checkout --quiet --detach "$revision"

unshare --mount --pid --fork --kill-child \
  bash "$here/fresh_debian_steps.sh" "$root" "${LPT_FRESH_CPUS:-0-7}" "$logs" "$as"
