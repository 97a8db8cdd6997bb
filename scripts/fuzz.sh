#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for the given seconds; a
# target that does not build, crashes or leaks fails the script.
# Usage: scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang
seconds=${1:-30}
build_dir=${LPT_FUZZ_BUILD_DIR:-build-fuzz}
# The fuzz targets link the analyser alone: no tests, no benchmarks, so neither GoogleTest nor
# Google Benchmark is needed.
CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLPT_FUZZ=ON -DLPT_SANITIZE=ON \
  -DBUILD_TESTING=OFF -DLPT_BENCH=OFF >/dev/null
targets=()
for target in fuzz/*_fuzz.cpp; do targets+=("$(basename "$target" .cpp)"); done
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"
mkdir -p "$build_dir/corpus"
status=0
for target in fuzz/*_fuzz.cpp; do
  name=$(basename "$target" .cpp)
  corpus="$build_dir/corpus/$name"
  mkdir -p "$corpus"
  if [ -d "fuzz/seeds/$name" ]; then cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true; fi
  # libFuzzer's inputs stay within 4,096 bytes unless told otherwise: a whole recording is 65,008.
  case "$name" in
    read_recording_fuzz) limit=(-max_len=70000) ;;
    *) limit=() ;;
  esac
  echo "== $name for ${seconds}s"
  if ! "$build_dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${limit[@]}" \
       -artifact_prefix="$build_dir/$name-" "$corpus" 2>"$build_dir/$name.log"; then
    echo "$name FAILED; see $build_dir/$name.log"
    tail -n 30 "$build_dir/$name.log"
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|Done)' "$build_dir/$name.log" | tail -n 1 || true
  fi
done
exit $status
