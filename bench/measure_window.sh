#!/usr/bin/env bash
# Time to the mapped window and peak resident memory of the program, against a bare SDL2 window
# through the window surface (bench/bare_window), both in the same Xvfb, several runs each.
# Prints Markdown table rows (medians); the budgets are 1.2 x the bare window's time and 1.5 x its
# memory.
# Usage: bench/measure_window.sh [build dir, default build] [runs, default 5] [program, default the build's]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
runs=${2:-5}
program=${3:-$build_dir/lptanalyzer}
bare=$build_dir/bench/bare_window
for f in "$program" "$bare"; do
  [ -x "$f" ] || { echo "missing $f (build first)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

# The harness of the end-to-end tests: its own Xvfb, the close request, the clean-up.
source tests/e2e/lib.sh
e2e_start_xvfb
export LPTANALYZER_SCALE=1 LPTANALYZER_PORT=sim SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

now_ns() { date +%s%N; }

# measure BINARY WINDOW_NAME -> "milliseconds_to_map max_rss_kib" for one run
measure() {
  local binary=$1 name=$2 log=$E2E_DIR/time.log start mapped window=""
  start=$(now_ns)
  /usr/bin/time -v -o "$log" "$binary" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 5000); do
    window=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
  done
  mapped=$(now_ns)
  [ -n "$window" ] || { echo "no window from $binary" >&2; wait "$pid" || true; return 1; }
  sleep 1  # the start-up settles: the memory peak of a running program, not of its first moment
  E2E_WINDOW=$window
  e2e_close_window 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && kill "$pid"  # one that ignores the close still gets measured
  wait "$pid" || true
  local rss
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  echo "$(((mapped - start) / 1000000)) $rss"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

declare -A ms kib
for what in bare program; do
  binary=$bare name=bare_window
  [ "$what" = program ] && binary=$program name=lptanalyzer
  : >"$E2E_DIR/$what.runs"
  for _ in $(seq "$runs"); do measure "$binary" "$name" >>"$E2E_DIR/$what.runs"; done
  ms[$what]=$(cut -d' ' -f1 "$E2E_DIR/$what.runs" | median)
  kib[$what]=$(cut -d' ' -f2 "$E2E_DIR/$what.runs" | median)
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo "| time to the mapped window, bare SDL window | ${ms[bare]} ms | |"
echo "| time to the mapped window, lptanalyzer | ${ms[program]} ms ($(ratio "${ms[program]}" "${ms[bare]}") x bare) | at most 1.2 x bare |"
echo "| peak resident memory, bare SDL window | $((kib[bare] / 1024)) MiB (${kib[bare]} KiB) | |"
echo "| peak resident memory, lptanalyzer | $((kib[program] / 1024)) MiB (${kib[program]} KiB, $(ratio "${kib[program]}" "${kib[bare]}") x bare) | at most 1.5 x bare |"
