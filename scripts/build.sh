#!/usr/bin/env bash
# Configures and builds into build/ (or $LPT_BUILD_DIR). Extra arguments go to cmake's configure step.
# LPT_BUILD_TARGET names one target to build instead of all (the tests and benchmarks included).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LPT_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
target=()
[ -z "${LPT_BUILD_TARGET:-}" ] || target=(--target "$LPT_BUILD_TARGET")
cmake --build "$build_dir" -j "$(nproc)" "${target[@]}"
