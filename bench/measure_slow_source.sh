#!/usr/bin/env bash
# The window on the generator at a slow pace, under Xvfb (bench/measure_slow_source.py does the
# runs): the screen during the first capture, and ESC, START and TRIGG left by ESC, the close
# request and one SIGTERM. Prints Markdown table rows "| measurement | figure | goal |".
# Usage: bench/measure_slow_source.sh [build dir, default build] [program, default the build's]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
program=${2:-$build_dir/lptanalyzer}
[ -x "$program" ] || { echo "missing $program (build first)" >&2; exit 1; }
for tool in Xvfb xdotool python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "| the window at a slow pace | not measured: $tool is not installed | |"
    exit 0
  fi
done

# The harness of the end-to-end tests: its own Xvfb on a free display, the clean-up.
source tests/e2e/lib.sh
e2e_start_xvfb

for pace in sim:1s sim:5ms; do
  python3 bench/measure_slow_source.py "$program" "$pace" >"$E2E_DIR/$pace.json" 2>&1 ||
    { echo "| the window at $pace | not measured: $(cat "$E2E_DIR/$pace.json") | |"; continue; }
  python3 - "$E2E_DIR/$pace.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
def ms(key):
    v = r.get(key)
    return "none" if v is None else f"{v:.0f} ms"
p = r["pace"]
print(f"| the window at {p}: start to the first complete screen, while the first capture runs | "
      f"{ms('screen_ms')} | within 1 s |")
print(f"| the same: ESC to the capture left / START, TRIGG left by ESC / ESC in the main loop to the end | "
      f"{ms('escape_left_ms')} / {ms('start_left_ms')}, {ms('trigger_left_ms')} / {ms('escape_end_ms')} | within 1 s |")
print(f"| the same: the close request / one SIGTERM during the first capture to the end (status) | "
      f"{ms('close_end_ms')} / {ms('term_end_ms')} ({r['term_status']}) | within 1 s, 143 |")
print(f"| the same: CPU of the process during the first capture | {r['capture_cpu_percent']:.1f} % of one core | |")
PY
done
