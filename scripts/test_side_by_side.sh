#!/usr/bin/env bash
# Two test runs at once on one machine, from two build directories of this tree (build-a, build-b):
# both must pass, and neither may leave anything behind in the temporary directory they share.
# Whole ctest runs side by side rarely have the same test at the same moment, so afterwards each
# test program of build-a runs repeatedly beside its twin of build-b: a fixed file or directory
# name in a test then meets the other run's and fails.
# Usage: scripts/test_side_by_side.sh [ctest rounds, default 2] [repeats of each program, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
rounds=${1:-2}
repeats=${2:-20}
dirs=(build-a build-b)
for dir in "${dirs[@]}"; do LPT_BUILD_DIR=$dir scripts/build.sh -DLPT_WERROR=ON >/dev/null; done

# One fresh TMPDIR for both runs: whatever is left in it afterwards was not cleaned up.
shared=$(mktemp -d "${TMPDIR:-/tmp}/lpt-side-by-side.XXXXXX")
trap 'rm -rf "$shared"' EXIT
export TMPDIR=$shared
status=0
leftovers() {  # WHEN
  if [ -n "$(ls -A "$shared")" ]; then
    echo "$1: left behind in the temporary directory: $(find "$shared" -mindepth 1 -maxdepth 1 -printf '%f ')"
    rm -rf "${shared:?}"/* "$shared"/.[!.]* 2>/dev/null || true
    status=1
  fi
}

for round in $(seq "$rounds"); do
  pids=()
  for dir in "${dirs[@]}"; do
    (cd "$dir" && ctest --output-on-failure -j 8 >side_by_side.log 2>&1) &
    pids+=($!)
  done
  for i in "${!dirs[@]}"; do
    if wait "${pids[$i]}"; then
      echo "round $round, ${dirs[$i]}: $(grep 'tests passed' "${dirs[$i]}/side_by_side.log")"
    else
      echo "round $round, ${dirs[$i]}: FAILED; see ${dirs[$i]}/side_by_side.log"
      grep -E '\*\*\*Failed|Not Run|Timeout' "${dirs[$i]}/side_by_side.log" || true
      status=1
    fi
  done
  leftovers "round $round"
done

for program in "${dirs[0]}"/*_test; do
  name=$(basename "$program")
  pids=()
  for dir in "${dirs[@]}"; do
    (cd "$dir" && "./$name" --gtest_repeat="$repeats" --gtest_brief=1 >"$name.side_by_side.log" 2>&1) &
    pids+=($!)
  done
  for i in "${!dirs[@]}"; do
    wait "${pids[$i]}" && continue
    echo "$name of ${dirs[$i]} beside its twin: FAILED; see ${dirs[$i]}/$name.side_by_side.log"
    status=1
  done
  leftovers "$name"
done
[ $status -eq 0 ] && echo "PASS: side by side, $rounds ctest rounds and $repeats repeats of each program"
exit $status
