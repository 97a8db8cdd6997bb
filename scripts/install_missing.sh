#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet (through sudo when not
# root), without their Recommends, so that a script that needs a tool runs on a fresh Debian 12
# machine. The packages after --optional are wanted but not needed: when apt cannot have them the
# rest is installed all the same, with a warning. A user who is neither root nor has sudo gets one
# line with every missing package, the optional ones included, and the command to install them.
# Usage: scripts/install_missing.sh PACKAGE... [--optional PACKAGE...]
set -euo pipefail
required=()
optional=()
wanted=required
for p in "$@"; do
  if [ "$p" = --optional ]; then wanted=optional; continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
  if [ "$wanted" = required ]; then required+=("$p"); else optional+=("$p"); fi
done
missing=("${required[@]}" "${optional[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "$0: not root and no sudo; as root run: apt-get install --no-install-recommends ${missing[*]}" >&2
    # Only what is needed stops the caller.
    [ ${#required[@]} -eq 0 ] && exit 0
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing Debian packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
apt_install() { "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$@" >&2; }
apt_install "${missing[@]}" && exit 0
[ ${#optional[@]} -gt 0 ] || exit 1
if [ ${#required[@]} -gt 0 ]; then apt_install "${required[@]}" || exit 1; fi
echo "$0: could not install ${optional[*]}; what needs it will do without" >&2
