#!/usr/bin/env bash
# What a capture leaves the rest of a small machine: a process that sleeps 5 ms at a time (as a
# desktop's animation or a player would) on the same processors as one and as two captures of
# `--capture --time 3s --port sim:1.37us`, and how late it wakes. For each case: the sleeper's
# lateness (max and p99, ms), its wake-ups against those of an idle machine, and each capture's
# own summary (samples, gaps, the longest). Prints Markdown table rows
# "| measurement | figure | goal |".
# Usage: bench/measure_sleeper.sh [build dir, default build]
# SLEEPER_CPUS: the processors for all of it (default 0,1); SLEEPER_RUNS: runs per case (default 3);
# SLEEPER_BUSY=N: N busy processes on the same processors beside them.
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-build}
program=$build_dir/lptanalyzer
[ -x "$program" ] || cmake --build "$build_dir" --target lptanalyzer >/dev/null || exit 1
program=$(realpath "$program")
cpus=${SLEEPER_CPUS:-0,1}
runs=${SLEEPER_RUNS:-3}
seconds=3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lpt-sleeper.XXXXXX")
# shellcheck source=busy_processes.sh
. bench/busy_processes.sh
trap 'busy_stop; rm -rf "$scratch"' EXIT

# sleeper SECONDS: sleeps 5 ms at a time for that long; prints "max_ms p99_ms wakeups".
sleeper() {
  python3 - "$1" <<'EOF'
import sys, time
end = time.monotonic() + float(sys.argv[1])
late = []
while time.monotonic() < end:
    t0 = time.monotonic()
    time.sleep(0.005)
    late.append((time.monotonic() - t0 - 0.005) * 1000)
late.sort()
print("%.1f %.1f %d" % (late[-1], late[int(len(late) * 0.99)], len(late)))
EOF
}

# case CAPTURES: one run with that many captures beside the sleeper; prints
# "max p99 wakeups | summary of each capture".
one_run() {
  local captures=$1 i pids=() summaries=""
  for i in $(seq "$captures"); do
    taskset -c "$cpus" "$program" --capture "$scratch/capture$i.vcd" --time "${seconds}s" --port sim:1.37us \
      >"$scratch/capture$i.err" 2>&1 &
    pids+=($!)
  done
  # The sleeper starts a moment after the captures and ends before them: it sees only their runs.
  sleep 0.3
  local figures
  figures=$(taskset -c "$cpus" bash -c "$(declare -f sleeper); sleeper $((seconds - 1))")
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}"
    summaries+="$(sed -n 's/^.*geschrieben: //p' "$scratch/capture$((i + 1)).err" | tr '\n' ' ')"
    [ "$i" -eq $((${#pids[@]} - 1)) ] || summaries+="; "
  done
  echo "$figures|$summaries"
}

busy_start_on() {  # COUNT: busy processes on the sleeper's processors
  local _
  for _ in $(seq "$1"); do
    taskset -c "$cpus" sh -c 'while :; do :; done' &
    BUSY_PIDS+=($!)
  done
}
busy_start_on "${SLEEPER_BUSY:-0}"

for captures in 0 1 2; do
  maxes="" p99s="" wakeups="" summaries=""
  for run in $(seq "$runs"); do
    if [ "$captures" -eq 0 ]; then
      line="$(taskset -c "$cpus" bash -c "$(declare -f sleeper); sleeper $((seconds - 1))")|"
    else
      line=$(one_run "$captures")
    fi
    read -r max p99 count <<<"${line%%|*}"
    maxes+="${maxes:+, }$max"; p99s+="${p99s:+, }$p99"; wakeups+="${wakeups:+, }$count"
    summaries+="${line#*|}"
    [ "$captures" -eq 0 ] || [ "$run" -eq "$runs" ] || summaries+=" / "
  done
  case $captures in
    0) goal="reference" ;;
    1) goal="max ≤ 10 ms" ;;
    *) goal="max ≤ 50 ms" ;;
  esac
  echo "| 5 ms sleeper on CPUs $cpus beside $captures capture(s), ${SLEEPER_BUSY:-0} busy, $runs runs: max / p99 late (ms); wake-ups of $(((seconds - 1) * 200)) at most | $maxes / $p99s; $wakeups${summaries:+; captures: $summaries} (load $(cut -d' ' -f1-3 /proc/loadavg)) | $goal |"
done
