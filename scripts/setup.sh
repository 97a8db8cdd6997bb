#!/usr/bin/env bash
# Installs the Debian packages the analyser needs to build, run and test, when any is missing.
# Usage: scripts/setup.sh [run|test]
set -euo pipefail
purpose=${1:-run}

packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev unifont libgtest-dev libgmock-dev libbenchmark-dev)
if [ "$purpose" = test ]; then
  packages+=(xvfb xdotool x11-apps imagemagick sigrok-cli clang libclang-rt-14-dev python3 strace)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  # A bare Debian has no sudo: say what to install instead of failing on "sudo: command not found".
  if ! command -v sudo >/dev/null 2>&1; then
    echo "scripts/setup.sh: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
if ! "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"; then
  # sigrok-cli is optional: the decoder test skips itself where it cannot be had.
  rest=()
  for p in "${missing[@]}"; do [ "$p" = sigrok-cli ] || rest+=("$p"); done
  "${sudo_cmd[@]}" apt-get install -y -qq "${rest[@]}"
fi
