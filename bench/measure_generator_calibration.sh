#!/usr/bin/env bash
# "  EICH." on the built-in signal generator, as a user sees it: the real program in Xvfb on
# LPTANALYZER_PORT=sim (one read every 2 us), the calibration's 30 s, then the time per sample it
# set (the header of an F12 dump of a loaded recording, which holds no time and so takes the
# calibrated one) and the cursor readout at offset 5,080 (2 us a sample would show 10160).
# The generator loses the time of a read that the system held up, as a port does, so the figure
# lies a little above 2 us, and further above on a busy machine. Prints Markdown table rows.
# Each run takes about 35 s. Usage: bench/measure_generator_calibration.sh [build dir] [runs, default 3]
# shellcheck source-path=SCRIPTDIR/..
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-build}
runs=${2:-3}
if [ ! -x "$build_dir/lptanalyzer" ]; then
  cmake --build "$build_dir" -j "$(nproc)" --target lptanalyzer >/dev/null || exit 1
fi
program=$(cd "$build_dir" && pwd)/lptanalyzer
export LPT_UNIFONT_HEX=${LPT_UNIFONT_HEX:-/usr/share/unifont/unifont.hex}

# One run in a shell of its own: the end-to-end helpers end the shell on a failure, and clean up
# their Xvfb and program when it exits. Prints "calibrated_ns shown_us" or a failure.
calibrate_once() {
  (
    . tests/fake_parport/ppdev_lib.sh
    light_red='#FF5555'  # the readouts
    e2e_start "$program" LPTANALYZER_PORT=sim
    e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"
    ppdev_write_recording RUHE
    e2e_press EICH.
    sleep 30
    # shellcheck disable=SC2317  # called by e2e_wait_until
    readout_back() { [[ $(ppdev_read_row 29 "$light_red") == *"*"* ]]; }
    e2e_wait_until 30 readout_back || test_fail "the readouts did not come back after EICH."
    e2e_move 600 400  # band 7, column 600: image offset 5,080 at zoom 1
    sleep 0.5
    row=$(ppdev_read_row 29 "$light_red")
    shown=$(sed -n 's/.* \([0-9][0-9]*\)\*.*/\1/p' <<<"$row")
    ppdev_load_recording RUHE
    read -r calibrated kind <<<"$(vcd_read period "$(ppdev_export_vcd)")"
    [ "$kind" = given ] || test_fail "the dump of a loaded recording names its period as '$kind'"
    e2e_key Escape
    e2e_wait_exit 10
    echo "$calibrated ${shown:-?}"
  ) 2>&1 | tail -n 1
}

for run in $(seq "$runs"); do
  read -r calibrated shown rest <<<"$(calibrate_once)"
  if [[ $calibrated =~ ^[0-9.]+$ ]]; then
    echo "| EICH. on the signal generator (2 us a read), run $run: time per sample / cursor at offset 5,080 | $(awk -v c="$calibrated" 'BEGIN { printf "%.4f", c / 1000 }') us / $shown us | 2 us / 10160 us |"
  else
    echo "| EICH. on the signal generator, run $run | failed: $calibrated $shown $rest | |"
  fi
done
