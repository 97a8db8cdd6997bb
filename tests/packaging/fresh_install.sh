#!/usr/bin/env bash
# Installs the package on a fresh Debian 12 or 13 (a minimal debootstrap chroot from Debian's mirror)
# and runs it there: what apt pulls in, --version, --help, a --vcd conversion, a --capture from
# the signal generator, the start without a display, and the manual page through man-db.
# Not part of CI: it needs root, debootstrap and about 150 MB from the mirror, and takes a
# minute or two. Every command is echoed before its output.
# Usage (as root): tests/packaging/fresh_install.sh PACKAGE.deb [RELEASE, default bookworm; the
# package has to be built on it] [chroot folder, default a new one under /tmp; it is removed at the end]
set -euo pipefail
deb=$(realpath "$1")
release=${2:-bookworm}
root=${3:-$(mktemp -d /tmp/lptanalyzer-fresh.XXXXXX)}
mirror=${LPT_DEBIAN_MIRROR:-http://deb.debian.org/debian}
here=$(cd "$(dirname "$0")" && pwd)

command -v debootstrap >/dev/null || "$here/../../scripts/install_missing.sh" debootstrap
xvfb_pid=
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  mountpoint -q "$root/tmp/.X11-unix" && umount "$root/tmp/.X11-unix"
  mountpoint -q "$root/proc" && umount "$root/proc"
  rm -rf "$root"
}
trap cleanup EXIT

run() {  # run COMMAND...: in the chroot, echoed
  echo "# $*"
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive bash -c "cd /root && $*" 2>&1 || echo "(exit status $?)"
}

echo "# debootstrap --variant=minbase $release $root $mirror"
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { cat "$root.debootstrap.log"; exit 1; }
tail -n 1 "$root.debootstrap.log"
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
cp "$deb" "$root/root/"
name=$(basename "$deb")

run "dpkg-query -W | wc -l"
run "apt-get update -qq"
run "apt-get install -s --no-install-recommends ./$name | grep -c ^Inst"
run "apt install -y ./$name 2>&1 | grep -E '^(The following|  |[0-9]+ upgraded|E:)'"
run "dpkg -s lptanalyzer | grep -E '^(Status|Version|Depends)'"
run "lptanalyzer --version; echo \"exit status \$?\""
run "lptanalyzer --help"
# A short recording, written from outside: marker 0xFD, segment and offset words 0, length word
# 100 (little-endian), then 100 samples that count through the four status bits.
{
  printf '\375\000\000\000\000\144\000'
  for i in $(seq 0 99); do printf '%b' "\\0$(printf %o $(((i % 16) * 16)))"; done
} >"$root/root/TEST.LOG"
run "ls -l TEST.LOG"
run "lptanalyzer --vcd TEST.LOG test.vcd --period 1.37us; echo \"exit status \$?\"; head -n 20 test.vcd"
run "lptanalyzer --capture out.vcd; echo \"exit status \$?\"; ls -l out.vcd && head -n 12 out.vcd"
run "lptanalyzer; echo \"exit status \$?\""
run "apt-get install -y -qq man-db >/dev/null 2>&1; mandb -q; man -w lptanalyzer; whatis lptanalyzer"
run "MANWIDTH=80 MANPAGER=cat man lptanalyzer | head -n 30; echo ...; MANWIDTH=80 MANPAGER=cat man lptanalyzer | wc -l"

# The window, where this machine has Xvfb and xdotool: the chroot draws on a display of the
# host's through its X socket; ESC ends the program.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=:$((70 + RANDOM % 20))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  echo "# DISPLAY=$display LPTANALYZER_PORT=sim lptanalyzer   (then ESC)"
  chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$display" \
    LPTANALYZER_PORT=sim bash -c 'cd /root && lptanalyzer' >"$root/window.log" 2>&1 &
  program=$!
  window=
  for _ in $(seq 50); do
    window=$(DISPLAY=$display xdotool search --name lptanalyzer 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  echo "window: ${window:-none}"
  sleep 1
  DISPLAY=$display xdotool key Escape
  status=0
  wait "$program" || status=$?
  cat "$root/window.log"
  echo "exit status $status"
fi
