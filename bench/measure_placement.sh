#!/usr/bin/env bash
# Placement of the program's dumps against the port's true reads: the real program on the fake
# /dev/parport0 (tests/fake_parport) at PLACEMENT_READ_NS a read (1370 by default), with the fake's
# trace of every read, and bench/placement.py between the two:
#   - `lptanalyzer --capture out.vcd --port /dev/parport0 --time 2s`
#   - in the window (Xvfb, driven with xdotool as in tests/e2e): one START, then F12
# For each: p50, p99 and max of |dump time - true time| over the dump's changes outside declared
# gaps, and how many lie more than 2 read times off (goal: none). Beside them how busy the machine
# was: the load average and the share of all cores busy during the run (/proc/stat; the program's
# own sampling thread is one core of that). Prints Markdown table rows
# "| measurement | figure | goal |".
# Usage: bench/measure_placement.sh [build dir, default build]
# PLACEMENT_BUSY=N runs N busy processes beside the measurements (a user's machine is busy).
# PLACEMENT_KEEP=DIR keeps the dumps, traces and per-change errors (CSV) there.
set -u
cd "$(dirname "$0")/.." || exit 1
root=$PWD
build_dir=${1:-build}
read_ns=${PLACEMENT_READ_NS:-1370}
program=$build_dir/lptanalyzer
library=$build_dir/tests/fake_parport/libfake_parport.so
probe=$build_dir/tests/fake_parport/fake_parport_probe
if [ ! -x "$program" ] || [ ! -f "$library" ] || [ ! -x "$probe" ]; then
  cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" --target lptanalyzer fake_parport fake_parport_probe \
    >/dev/null || exit 1
fi
program=$(realpath "$program")
library=$(realpath "$library")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lpt-placement.XXXXXX")
trap 'if [ -n "${PLACEMENT_KEEP:-}" ]; then mkdir -p "$PLACEMENT_KEEP" && cp -r "$scratch"/. "$PLACEMENT_KEEP"; fi; rm -rf "$scratch"' EXIT

# busy and idle jiffies of all cores, from the first line of /proc/stat
cpu_jiffies() { awk '/^cpu / { idle = $5 + $6; total = 0; for (i = 2; i <= NF; i++) total += $i; print total - idle, idle }' /proc/stat; }
# busy_share BEFORE_BUSY BEFORE_IDLE: the share of all cores busy since then, in %
busy_share() {
  local busy idle
  read -r busy idle < <(cpu_jiffies)
  awk -v b="$((busy - $1))" -v i="$((idle - $2))" 'BEGIN { share = b + i > 0 ? 100 * b / (b + i) : 0; printf "%.0f", share }'
}
load() { cut -d' ' -f1-3 /proc/loadavg; }

# row NAME DUMP TRACE HOW BUSY LOAD: the placement figures as one table row.
row() {
  local name=$1 dump=$2 trace=$3 how=$4 busy=$5 load_before=$6 summary
  if ! summary=$(python3 "$root/bench/placement.py" "$dump" "$trace" "$how" --summary --errors "$dump.errors.csv" 2>&1); then
    echo "| placement, $name | failed: $summary | |"
    return
  fi
  # changes=N left_out=N p50_us=X p99_us=X max_us=X over_2_reads=N read_ns=N first_read=N step_us=X
  # step_after_sample=N: taken as shell variables of those names
  local changes="" left_out="" p50_us="" p99_us="" max_us="" over_2_reads="" read_ns="" step_us="" step_after_sample=""
  local item
  for item in $summary; do
    case $item in
      changes=* | left_out=* | p50_us=* | p99_us=* | max_us=* | over_2_reads=* | read_ns=* | step_us=* | step_after_sample=*)
        local "${item?}" ;;
    esac
  done
  echo "| placement, $name: p50 / p99 / max of \|dump − true\|; changes more than 2 read times off | $p50_us / $p99_us / $max_us µs; $over_2_reads of $changes ($left_out in declared gaps left out; true read time $read_ns ns; largest lasting step $step_us µs after sample $step_after_sample; machine $busy % busy on $(nproc) cores, load $load_before) | every change within 2 read times |"
}

# The fake's own read cost with and without its trace: 1,000,000 back-to-back reads of each
# register through fake_parport_probe (the trace's limit is raised to hold them all).
for register in s d c; do
  plain=$(LD_PRELOAD=$library FAKE_PARPORT_READ_NS=$read_ns "$probe" /dev/parport0 open claim "timed:1000000:$register" |
    sed -n 's/^timed ok //p')
  traced=$(LD_PRELOAD=$library FAKE_PARPORT_READ_NS=$read_ns FAKE_PARPORT_TRACE=$scratch/probe.trace \
    FAKE_PARPORT_TRACE_LIMIT=2000000 "$probe" /dev/parport0 open claim "timed:1000000:$register" | sed -n 's/^timed ok //p')
  echo "| fake port, 1,000,000 reads of register $register back to back: ns a read without / with the trace | ${plain:-?} / ${traced:-?} ns | $read_ns ns both |"
done

# shellcheck source=busy_processes.sh
. bench/busy_processes.sh
busy_start "${PLACEMENT_BUSY:-0}"
trap 'busy_stop; if [ -n "${PLACEMENT_KEEP:-}" ]; then mkdir -p "$PLACEMENT_KEEP" && cp -r "$scratch"/. "$PLACEMENT_KEEP"; fi; rm -rf "$scratch"' EXIT

# --capture for 2 s.
load_before=$(load)
read -r busy0 idle0 < <(cpu_jiffies)
LD_PRELOAD=$library FAKE_PARPORT_READ_NS=$read_ns FAKE_PARPORT_TRACE=$scratch/capture.trace \
  "$program" --capture "$scratch/capture.vcd" --port /dev/parport0 --time 2s --quiet 2>"$scratch/capture.err"
status=$?
busy=$(busy_share "$busy0" "$idle0")
if [ "$status" -ne 0 ]; then
  echo "| placement, \`--capture --time 2s\` | failed: status $status, $(tr '\n' ' ' <"$scratch/capture.err") | |"
else
  row "\`--capture out.vcd --time 2s\` on the fake port at $read_ns ns a read" "$scratch/capture.vcd" "$scratch/capture.trace" \
    --capture "$busy" "$load_before"
fi

# The window: START once, then F12 writes the capture on the screen. In a subshell, so that the
# end-to-end helpers' exit on failure and their clean-up stay inside it.
(
  # shellcheck source=tests/fake_parport/ppdev_lib.sh
  . "$root/tests/fake_parport/ppdev_lib.sh"
  ppdev_setup "$program" "$library"
  load_before=$(load)
  read -r busy0 idle0 < <(cpu_jiffies)
  e2e_start "$PPDEV_BINARY" "${PPDEV_SETTINGS[@]}" "FAKE_PARPORT_READ_NS=$read_ns" "FAKE_PARPORT_TRACE=$scratch/window.trace"
  e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"
  before=$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)
  e2e_press START
  e2e_wait_region_change 0 19 640 391 "$before" || test_fail "START changed nothing on the screen"
  cp "$(ppdev_export_vcd)" "$scratch/window.vcd"
  e2e_press QUIT  # the port released, the trace written out
  e2e_wait_exit 10
  busy=$(busy_share "$busy0" "$idle0")
  row "F12 after START in the window on the fake port at $read_ns ns a read" "$scratch/window.vcd" "$scratch/window.trace" \
    --window "$busy" "$load_before"
) 2>"$scratch/window.err" || echo "| placement, F12 after START | not measured: $(tail -n 3 "$scratch/window.err" | tr '\n' ' ') | |"
