#!/usr/bin/env bash
# Sets up, builds with warnings as errors, and runs every test (unit, headless sessions, end-to-end in Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
# Tests and benchmarks on, also where scripts/run.sh configured the same folder without them.
scripts/build.sh -DLPT_WERROR=ON -DBUILD_TESTING=ON -DLPT_BENCH=ON
cd "${LPT_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" "$@"
