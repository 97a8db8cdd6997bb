#!/usr/bin/env bash
# A long capture at real-time priority under load: `lptanalyzer --capture --continuous` on the fake
# /dev/parport0 at 1.37 us a read for SECONDS (default 60), ended by Ctrl-C (SIGINT), with BUSY busy
# processes beside it (default 15), once with the kernel's throttling as the system has it and once
# with Debian 12's (bench/rt_throttling.sh). From the fake's trace of every read: the longest
# stretch without a read and how many stretches were longer than 100 us and 1 ms, and the program's
# own summary; beside them the same sampling threads reading only the clock (what the machine
# itself holds up). Prints Markdown rows.
# Usage: bench/measure_continuous_capture.sh [build dir, default build] [SECONDS] [BUSY]
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-build}
seconds=${2:-60}
busy=${3:-15}
program=$(realpath "$build_dir/lptanalyzer")
library=$(realpath "$build_dir/tests/fake_parport/libfake_parport.so")
scratch=$(mktemp -d /tmp/lpt-continuous.XXXXXX)
# shellcheck source=rt_throttling.sh
. bench/rt_throttling.sh
# shellcheck source=busy_processes.sh
. bench/busy_processes.sh
cleanup() {
  busy_stop
  throttling_restore
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# holes TRACE: "longest_us over_100us over_1ms" between consecutive status reads.
holes() {
  awk '$2 == "s" { if (p) { d = $1 - p; if (d > m) m = d; if (d > 100000) a++; if (d > 1000000) b++ } p = $1 }
       END { printf "%.1f %d %d\n", m / 1000, a, b }' "$1"
}

busy_start "$busy"
reads=$((seconds * 800000))
for runtime in keep 950000; do
  throttling_set "$runtime"
  LD_PRELOAD="$library" FAKE_PARPORT_READ_NS=1370 FAKE_PARPORT_TRACE="$scratch/trace" \
    FAKE_PARPORT_TRACE_LIMIT="$reads" timeout -s INT "$seconds" \
    "$program" --capture /dev/null --port /dev/parport0 --continuous >"$scratch/out" 2>&1
  status=$?
  read -r longest over100 over1ms < <(holes "$scratch/trace")
  summary=$(sed -n 's/.*geschrieben: //p' "$scratch/out")
  # No summary: the capture failed; its own words instead (and the trace holds nothing to judge).
  [ -n "$summary" ] || summary="no summary, status $status: $(tail -n 3 "$scratch/out" | tr '\n' ' ')"
  echo "| --capture --continuous, $seconds s, fake port at 1.37 us, real-time priority, $busy busy, $THROTTLING: longest stretch without a read / over 100 us / over 1 ms | $longest us / $over100 / $over1ms (the program: $summary) | no gap over 100 us |"
  throttling_restore
done
# The same threads without the port: a step that only reads the clock (bench/sampling_gaps), for
# what the machine itself holds up.
gaps_program=$build_dir/bench/sampling_gaps
if [ -x "$gaps_program" ]; then
  line=$("$gaps_program" handover "$seconds")
  value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $line"; }
  echo "| the sampling threads reading only the clock, $seconds s, $busy busy, $THROTTLING: longest hole / over 100 us / over 1 ms | $(value max_us) us / $(value over100us) / $(value over1ms) | (what the machine holds up by itself) |"
fi
