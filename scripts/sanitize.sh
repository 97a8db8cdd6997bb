#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
build_dir=${LPT_SANITIZE_BUILD_DIR:-build-sanitize}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLPT_SANITIZE=ON -DLPT_WERROR=ON -DLPT_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
# SDL's video start-up asks libdbus for a session bus; where none runs (CI, Xvfb) libdbus keeps a
# 1032-byte read buffer it never frees, allocated wholly inside libdbus. That leak is not ours and would
# fail every end-to-end run of the real program, so LeakSanitizer passes over libdbus alone.
suppressions="$PWD/lsan.supp"
printf 'leak:libdbus-1.so\n' >"$suppressions"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The suppression is deliberate: no report of its use, which would add lines to the program's stderr
# that the end-to-end tests compare.
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
ctest --output-on-failure -j "$(nproc)" "$@"
