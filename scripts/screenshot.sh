#!/usr/bin/env bash
# Makes docs/screenshot.png with the program's own Print Screen: the real program under Xvfb on the
# signal generator, a capture started by the trigger (so that a burst begins at the left), zoomed
# out to 4 samples a column so that one whole burst shows (its serial frames, clock and pulses) and
# the quiet lines after it, a marker at the start. The trigger takes the next change of any line;
# when the click falls into a running burst (about one time in ten) the capture starts inside it:
# look at the picture and run the script again.
# Usage: scripts/screenshot.sh [build dir, default build] [zoom steps, default 2: above 0 clicks on
# " RAST+" (more samples a column), below 0 on " RAST-"]
# No -e or pipefail: the end-to-end harness polls with commands that fail until the window is there.
set -u
cd "$(dirname "$0")/.." || exit 1
repo=$PWD
build_dir=${1:-build}
zoom_steps=${2:-2}
[ -x "$build_dir/lptanalyzer" ] || scripts/build.sh >/dev/null || exit 1
program=$(cd "$build_dir" && pwd)/lptanalyzer

# shellcheck source=../tests/e2e/lib.sh
source tests/e2e/lib.sh
e2e_start "$program"

e2e_press TRIGG
sleep 1  # the trigger waits for the next burst (every 100 ms), the capture takes about 130 ms
zoom=RAST+
[ "$zoom_steps" -lt 0 ] && zoom=RAST-
for _ in $(seq "${zoom_steps#-}"); do
  e2e_press "$zoom"
  sleep 0.3
done
# A marker at the start of the burst (a click into the traces, at its pixel), then the pointer on
# the traces so that the readouts show the time from the marker to the pointer.
e2e_click 1 45
sleep 0.3
e2e_move 330 160
sleep 0.5

work=$(e2e_workdir)
e2e_key Print
for _ in $(seq 100); do
  shot=$(find "$work" -maxdepth 1 -name 'lpt-*.png' | head -n 1)
  [ -n "$shot" ] && break
  sleep 0.05
done
[ -n "$shot" ] || test_fail "Print Screen wrote no picture"
sleep 0.2  # the file is written in one go, but give the writer its moment
mkdir -p "$repo/docs"
cp "$shot" "$repo/docs/screenshot.png"

e2e_key Escape
e2e_wait_exit 10
[ "$E2E_STATUS" = 0 ] || test_fail "the program ended with status $E2E_STATUS"
echo "docs/screenshot.png written"
