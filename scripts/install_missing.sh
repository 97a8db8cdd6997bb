#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet (through sudo when not
# root), without their Recommends, so that a script that needs a tool runs on a fresh Debian 12 or
# 13 machine. The packages after --optional are wanted but not needed: when apt cannot have them the
# rest is installed all the same, with a warning. A user who cannot install (not root, and no sudo
# or one that would not let them) gets one line with every missing package, the optional ones
# included, and the command to install them as root; no password prompt that cannot succeed.
# apt's work shows as one line a step (package lists, download, unpack, configure), with its
# progress where the output is a terminal; dpkg's own lines are shown only when apt fails.
# With --lists it fetches the package lists alone, in the same way (for a script that looks a
# package up in them).
# Usage: scripts/install_missing.sh PACKAGE... [--optional PACKAGE...]
#        scripts/install_missing.sh --lists
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
required=()
optional=()
wanted=required
lists_only=
for p in "$@"; do
  if [ "$p" = --lists ]; then lists_only=1; continue; fi
  if [ "$p" = --optional ]; then wanted=optional; continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
  if [ "$wanted" = required ]; then required+=("$p"); else optional+=("$p"); fi
done
missing=("${required[@]}" "${optional[@]}")
[ ${#missing[@]} -eq 0 ] && [ -z "$lists_only" ] && exit 0

# How root's rights are had: as root, through sudo, or not at all (then why not).
sudo_cmd=()
cannot=
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cannot="not root and no sudo"
  elif sudo -n true 2>/dev/null; then
    sudo_cmd=(sudo)
  elif ! id -nG | tr " " "\n" | grep -qx sudo; then
    # sudo wants a password, and a user it does not let in is asked for one all the same before
    # being refused; Debian's sudoers lets in the group sudo, so a user outside it is not asked.
    cannot="not root and not allowed to use sudo"
  elif ! (exec </dev/tty) 2>/dev/null; then
    cannot="not root, and sudo wants a password but there is no terminal to ask on"
  else
    sudo_cmd=(sudo)
    echo "sudo asks for your password to install Debian packages." >&2
  fi
fi
if [ -n "$cannot" ] && [ -n "$lists_only" ]; then
  echo "$0: $cannot; as root run: apt-get update" >&2
  exit 1
elif [ -n "$cannot" ]; then
  echo "$0: $cannot; as root run: apt-get install --no-install-recommends ${missing[*]}" >&2
  # Only what is needed stops the caller.
  [ ${#required[@]} -eq 0 ] && exit 0
  exit 1
fi

[ -n "$lists_only" ] || echo "Installing Debian packages${sudo_cmd[*]:+ through sudo}: ${missing[*]}" >&2
log=$(mktemp "${TMPDIR:-/tmp}/lpt-apt.XXXXXX")
trap 'rm -f "$log" "$log.err"' EXIT
# apt-get as root. sudo resets the environment: the variables are given on its command line. No
# debconf questions; messages in one language, which the progress lines below read, and written
# line by line (stdbuf), so that apt's summary comes before the progress that follows it; a dpkg
# lock that another apt holds (an unattended upgrade, a second set-up) is waited for, not a failure.
apt_get() {
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 \
    stdbuf -oL apt-get -o DPkg::Lock::Timeout=600 "$@"
}
# apt_failed: what apt and dpkg said besides their errors, for finding the cause.
apt_failed() {
  echo "$0: apt-get failed; its last lines:" >&2
  tail -n 25 "$log" >&2
}
# The package lists. apt-get update does not wait for the lists' lock as apt-get install waits
# for dpkg's: while another apt updates them, try again every 5 s, for up to ten minutes.
echo "  package lists" >&2
for attempt in $(seq 120); do
  apt_get update -qq >"$log" 2>"$log.err" && break
  if [ "$attempt" -eq 120 ] || ! grep -q '^E: Could not get lock' "$log.err"; then
    cat "$log.err" >&2
    apt_failed
    exit 1
  fi
  [ "$attempt" -gt 1 ] || echo "  (waiting for another apt to finish with the package lists)" >&2
  sleep 5
done
cat "$log.err" >&2
[ -z "$lists_only" ] || exit 0
apt_install() {
  local status
  # APT::Status-Fd=1: apt's machine-readable progress on standard output, as sudo passes on no
  # other descriptor; the progress lines come from it, the rest of that output goes to the log.
  # Errors and warnings (standard error) show as they come.
  apt_get install -y -q --no-install-recommends -o APT::Status-Fd=1 "$@" |
    awk -v logfile="$log" -v terminal="$([ -t 2 ] && echo 1)" -f "$here/apt_progress.awk" >&2
  status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || apt_failed
  return "$status"
}
apt_install "${missing[@]}" && exit 0
[ ${#optional[@]} -gt 0 ] || exit 1
if [ ${#required[@]} -gt 0 ]; then apt_install "${required[@]}" || exit 1; fi
echo "$0: could not install ${optional[*]}; what needs it will do without" >&2
