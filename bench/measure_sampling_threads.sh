#!/usr/bin/env bash
# The longest hole a sampler on the sampling threads would have had, under load: bench/sampling_gaps
# reads the monotonic clock in steps of 2 ms and reports the largest interval between two readings.
# Three ways, SECONDS each (default 60), with BUSY busy processes beside them (default 15, one a
# processor here): the sampling threads with their hand-over, one thread at real-time priority
# without hand-over, and the sampling threads without real-time priority (then one thread). The
# kernel's real-time throttling is Debian 12's for the runs (bench/rt_throttling.sh).
# RT_RUNTIME_US=keep leaves the throttling as it is (another number sets that one instead).
# Prints Markdown table rows "| measurement | figure | goal |".
# Usage: bench/measure_sampling_threads.sh [build dir, default build] [SECONDS] [BUSY] [MODES]
# (MODES: any of "handover single ordinary", the default all three)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
seconds=${2:-60}
busy=${3:-15}
modes=${4:-handover single ordinary}
runtime=${RT_RUNTIME_US:-950000}
program=$build_dir/bench/sampling_gaps
if [ ! -x "$program" ]; then
  cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" --target sampling_gaps >/dev/null
fi

# shellcheck source=rt_throttling.sh
. bench/rt_throttling.sh
# shellcheck source=busy_processes.sh
. bench/busy_processes.sh
cleanup() {
  busy_stop
  throttling_restore
}
trap cleanup EXIT INT TERM
throttling_set "$runtime"
throttling=$THROTTLING
busy_start "$busy"

row() {  # LABEL GOAL LINE
  local label=$1 goal=$2 line=$3
  value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $line"; }
  local realtime
  realtime=$([ "$(value realtime)" = 1 ] && echo "real-time" || echo "ordinary")
  echo "| $label ($realtime, $busy busy, $throttling), $(value seconds) s: longest hole / holes over 100 us, 1 ms, 10 ms | $(value max_us) us at $(value max_at_s) s / $(value over100us), $(value over1ms), $(value over10ms) (largest: $(value largest_us) us) | $goal |"
  if [ "$(value handovers)" != 0 ]; then
    echo "| $label: hand-overs / hole at a hand-over, median and longest | $(value handovers) on CPUs $(value cpus) / $(value median_handover_us) us, $(value max_handover_us) us | |"
  fi
  if [ "$(value holes_over_1ms)" != - ]; then
    # "at:length@time into the thread's turn/between or within steps"
    echo "| $label: the first holes over 1 ms (when: how long @ how far into the thread's turn) | $(value holes_over_1ms | tr ',' ' ') | |"
  fi
}

for mode in $modes; do
  case $mode in
    handover) label="sampling threads with hand-over" goal="no hole over 100 us" ;;
    single) label="one thread, no hand-over" goal="(what the hand-over saves: the kernel's stop every second)" ;;
    ordinary) label="sampling threads without real-time priority (one thread)" goal="(what real-time priority saves)" ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
  esac
  row "$label" "$goal" "$("$program" "$mode" "$seconds")"
done
