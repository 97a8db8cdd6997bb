#!/usr/bin/env bash
# Runs every benchmark program and the whole-program measurements, and prints one Markdown table.
# Usage: bench/run.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
# A folder that scripts/run.sh configured holds the program without the benchmarks and the tests
# (whose fake port the measurements use): switch them on and build what is missing.
if [ ! -x "$build_dir/lptanalyzer" ] || ! compgen -G "$build_dir/bench/*_bench" >/dev/null; then
  LPT_BUILD_DIR=$build_dir scripts/build.sh -DBUILD_TESTING=ON -DLPT_BENCH=ON >/dev/null
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "| measurement | figure | goal |"
echo "|---|---|---|"
for bench in "$build_dir"/bench/*_bench; do
  [ -x "$bench" ] || continue
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bench" --benchmark_format=json \
    --benchmark_min_time=0.2 >"$out/$(basename "$bench").json" 2>/dev/null || continue
  python3 - "$out/$(basename "$bench").json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    unit = b["time_unit"]
    t = b["real_time"]
    label = b.get("label", "")
    goal = ""
    name = b["name"]
    extra = ""
    if "ns_per_sample" in b:
        extra = f' ({b["ns_per_sample"]:.2f} ns a sample)'
    print(f"| {name} | {t:.3g} {unit}{extra} | {label} |")
PY
done
# The whole-program measurements, one after the other so that none disturbs another.
for measurement in capture ppdev generator_calibration placement port_rate decode_under_load continuous_capture \
  sampling_threads program slow_source; do
  if [ -x "bench/measure_$measurement.sh" ]; then
    "bench/measure_$measurement.sh" "$build_dir"
  fi
done
