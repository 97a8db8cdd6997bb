#!/usr/bin/env bash
# Builds everything (program, tests, benchmarks) with clang, warnings as errors, and runs the tests:
# what gcc lets through and clang does not (or the other way round) shows up here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test clang
build_dir=${LPT_CLANG_BUILD_DIR:-build-clang}
cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLPT_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" "$@"
