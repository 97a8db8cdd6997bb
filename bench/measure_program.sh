#!/usr/bin/env bash
# The whole program measured from the outside under Xvfb: start-up to the first complete screen,
# CPU of the idle main loop over 10 s, peak memory, and a clean exit on ESC (bench/measure_program.py
# does one run); then the time to the window and the memory against a bare SDL window
# (bench/measure_window.sh). Prints Markdown table rows "| measurement | figure | goal |".
# Usage: bench/measure_program.sh [build dir, default build] [start-up runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
runs=${2:-5}
idle_seconds=10
program=$build_dir/lptanalyzer
[ -x "$program" ] || { echo "missing $program (build first)" >&2; exit 1; }
for tool in Xvfb xdotool python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "| whole-program measurements | not measured: $tool is not installed | |"
    exit 0
  fi
done

# The harness of the end-to-end tests: its own Xvfb on a free display, the clean-up.
source tests/e2e/lib.sh
e2e_start_xvfb

: >"$E2E_DIR/runs"
for r in $(seq "$runs"); do
  idle=0
  [ "$r" = 1 ] && idle=$idle_seconds  # one run measures the idle loop; all measure the start-up
  python3 bench/measure_program.py "$program" "$idle" >>"$E2E_DIR/runs"
done

python3 - "$E2E_DIR/runs" "$idle_seconds" <<'PY'
import json, statistics, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
idle = runs[0]
startup = [r["startup_ms"] for r in runs]
window = [r["window_ms"] for r in runs]
statuses = sorted({str(r["exit_status"]) for r in runs})
print(f"| idle main loop over {sys.argv[2]} s, pointer on the traces, readouts refreshing "
      f"(utime+stime; scheduler run time) | {idle['cpu_percent']:.2f} % of one core "
      f"({idle['cpu_ns_percent']:.2f} %) | under 1 % |")
print(f"| start-up to the first complete screen (median of {len(runs)}; min-max) | "
      f"{statistics.median(startup):.0f} ms ({min(startup):.0f}-{max(startup):.0f} ms) | under 300 ms |")
print(f"| start-up to the window created with its name, mapped or not (median of {len(runs)}) | {statistics.median(window):.0f} ms | |")
print(f"| peak resident memory after {sys.argv[2]} s idle (VmHWM) | "
      f"{idle['vm_hwm_kib'] / 1024:.1f} MiB ({idle['vm_hwm_kib']} KiB) | under 40 MB; at most 1.5 x bare |")
print(f"| exit status after ESC ({len(runs)} runs) | {', '.join(statuses)} | 0 |")
PY

if [ -x bench/measure_window.sh ]; then
  bench/measure_window.sh "$build_dir"
fi
