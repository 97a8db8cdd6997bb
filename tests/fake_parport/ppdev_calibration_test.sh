#!/usr/bin/env bash
# The calibration on a parallel port through ppdev, end to end: the real binary in Xvfb with the
# fake /dev/parport0 preloaded, whose status reads cost PPDEV_READ_NS each (default 1370 ns, a read
# that is no whole number of microseconds). "  EICH." counts 30 s of captures against the
# real-time clock and sets the time per sample to what the passes measured, every hold-up within
# them counted. The port's true time per read (its cost and the fake's own overhead, about 1 %) is
# what the fake logs at the release, without the hold-ups and with them:
#  - a loaded recording (which holds no time) is dumped with the calibrated time per sample, which
#    lies between the two, within PPDEV_TOLERANCE % (default 0.5; quiet, the two are within 0.3 %
#    of each other, while a busy machine that holds an ordinary thread up for milliseconds parts
#    them as far as it holds the reads up);
#  - the cursor readout at a known column is that offset times the calibrated time, within 0.5 %;
#  - F12 dumps a capture with its measured period, and its Select line decodes to the text where
#    the machine did not hold the capture up within its burst.
# QUIT ends with status 0 and the port released. The last line of the output names the figures; bench/ppdev_calibration.sh collects them for several read costs.
#
#   bash ppdev_calibration_test.sh LPTANALYZER_BINARY LIBFAKE_PARPORT
set -u
# shellcheck source=ppdev_lib.sh
. "$(dirname "$0")/ppdev_lib.sh"
ppdev_setup "$@"
read_ns=${PPDEV_READ_NS:-1370}
tolerance=${PPDEV_TOLERANCE:-0.5}
light_red='#FF5555'  # 12: the readouts and the panel's labels

# PPDEV_TRACE=FILE (bench/measure_ppdev.sh): the fake's trace of every read, for a finer reference.
trace=()
[ -z "${PPDEV_TRACE:-}" ] || trace=("FAKE_PARPORT_TRACE=$PPDEV_TRACE" FAKE_PARPORT_TRACE_LIMIT=40000000)
e2e_start "$PPDEV_BINARY" "${PPDEV_SETTINGS[@]}" "FAKE_PARPORT_READ_NS=$read_ns" "${trace[@]}"
e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"
ppdev_write_recording RUHE

# "  EICH." (upper row, button 8): about 31 s of passes, then the beep and a pause of 2 s; the main
# loop's readouts (a "*" on row 29) come back after the redraw.
e2e_press EICH.
sleep 30
readout_back() { [[ $(ppdev_read_row 29 "$light_red") == *"*"* ]]; }
e2e_wait_until 30 readout_back || test_fail "the readouts did not come back after EICH."

# The pointer on band 7, column 600: trace position 5,080, image offset 5,080 at zoom 1; checked
# against the true read time once the port has told it.
e2e_move 600 400
sleep 0.5
row=$(ppdev_read_row 29 "$light_red")
shown=$(sed -n 's/.* \([0-9][0-9]*\)\*.*/\1/p' <<<"$row")
[ -n "$shown" ] || test_fail "no cursor time on row 29: '$row'"

# Captures until one holds the whole text (a capture of 64,896 reads at 1.37 us is shorter than the
# port's 100 ms period). F12 dumps it with its measured times.
ppdev_whole_text
decoded=$?
[ "$decoded" -ne 1 ] || test_fail "sigrok decodes '$PPDEV_TEXT' from Select after EICH.; $(cat "$E2E_DIR/sigrok.err")"
[ "$decoded" -eq 0 ] || echo "note: the machine held every one of ten captures up within its burst"
read -r measured kind <<<"$(vcd_read period "$PPDEV_VCD")"
[ "$kind" = measured ] || test_fail "the dump of a capture names its period as '$kind'"
ppdev_measured_period_fits "$measured" "$PPDEV_VCD" "$read_ns" ||
  test_fail "the capture measured $measured ns a sample, expected about $read_ns ns (gaps named, their time, more: $(vcd_read gaps "$PPDEV_VCD"))"

# A loaded recording holds no time: its dump shows the calibrated time per sample.
ppdev_load_recording RUHE
vcd=$(ppdev_export_vcd)
read -r calibrated kind <<<"$(vcd_read period "$vcd")"
[ "$kind" = given ] || test_fail "the dump of a loaded recording names its period as '$kind'"

e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"
events=$(ppdev_port_events)
[ "$events" = "open claim release close" ] || test_fail "the port saw '$events', expected 'open claim release close'"
read -r true_ns held_ns <<<"$(ppdev_read_spacing)"
[ -n "$held_ns" ] || test_fail "the port logged no read spacing at its release"
awk -v c="$calibrated" -v low="$true_ns" -v high="$held_ns" -v p="$tolerance" \
  'BEGIN { exit !(c >= low * (1 - p / 100) && c <= high * (1 + p / 100)) }' ||
  test_fail "EICH. calibrated $calibrated ns a sample, the port read every $true_ns ns, $held_ns ns with its hold-ups (between them within $tolerance % expected)"
expected_us=$(awk -v n="$calibrated" 'BEGIN { printf "%.3f", 5080 * n / 1000 }')
ppdev_within "$shown" "$expected_us" 0.5 ||
  test_fail "the cursor time at offset 5080 reads $shown us, expected $expected_us us within 0.5 %"
error=$(awk -v c="$calibrated" -v n="$true_ns" 'BEGIN { printf "%+.4f", (c - n) / n * 100 }')
echo "ok: read cost $read_ns ns, true read time $true_ns ns, calibrated $calibrated ns ($error %), cursor at offset 5080 $shown us (exact $expected_us us)"
