#!/usr/bin/env bash
# Sets up, builds and starts the analyser (the signal generator unless a parallel port is there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
# The program alone: the tests and benchmarks would multiply the wait before the window opens, and
# without them neither GoogleTest nor Google Benchmark has to be installed.
LPT_BUILD_TARGET=lptanalyzer scripts/build.sh -DBUILD_TESTING=OFF -DLPT_BENCH=OFF
exec "${LPT_BUILD_DIR:-build}/lptanalyzer" "$@"
