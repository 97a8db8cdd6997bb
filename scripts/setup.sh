#!/usr/bin/env bash
# Installs the Debian packages the analyser needs to build, run and test, when any is missing.
# Usage: scripts/setup.sh [run|test]
set -euo pipefail
cd "$(dirname "$0")/.."
purpose=${1:-run}

packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev unifont libgtest-dev libgmock-dev libbenchmark-dev)
if [ "$purpose" = test ]; then
  packages+=(xvfb xdotool x11-apps imagemagick clang libclang-rt-14-dev python3 strace shellcheck)
fi
scripts/install_missing.sh "${packages[@]}"
if [ "$purpose" = test ]; then
  # sigrok-cli is optional: the decoder tests skip themselves where it cannot be had.
  scripts/install_missing.sh sigrok-cli || echo "scripts/setup.sh: sigrok-cli is not installed; the decoder tests will skip" >&2
fi
