#!/usr/bin/env bash
# CI: builds everything (program, tests, benchmarks) as Release, -O3, with warnings as errors: the
# optimiser's own warnings (-Wrestrict, -Wstringop-overflow and the like) come only with it.
# Build folder: $LPT_RELEASE_BUILD_DIR, default build-release.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
build_dir=${LPT_RELEASE_BUILD_DIR:-build-release}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DLPT_WERROR=ON -DBUILD_TESTING=ON -DLPT_BENCH=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
