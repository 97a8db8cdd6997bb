#!/usr/bin/env bash
# The program on a parallel port through ppdev, end to end: the real binary in Xvfb with the fake
# /dev/parport0 preloaded. The title names the port; START captures the port's signal (the burst
# on the screen); F12 writes a dump whose Select line sigrok decodes to the text the port sends
# (where the machine did not hold the capture up within its burst);
# QUIT ends with status 0 and the port released and closed.
#
#   bash ppdev_port_test.sh LPTANALYZER_BINARY LIBFAKE_PARPORT
#
# PPDEV_READ_NS sets the fake's cost of one status read (default 1370 ns); time lost to the
# machine's hold-ups stays lost, as on a real port. The dump stamps each sample with its measured time, so the text decodes whatever the
# read costs and though no calibration has run.
set -u
# shellcheck source=ppdev_lib.sh
. "$(dirname "$0")/ppdev_lib.sh"
ppdev_setup "$@"
read_ns=${PPDEV_READ_NS:-1370}

red='#AA0000'  # 4: bit 7, high while the port's burst lasts

e2e_start "$PPDEV_BINARY" "${PPDEV_SETTINGS[@]}" "FAKE_PARPORT_READ_NS=$read_ns"
e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"
ppdev_title_is "Logikanalysator  4 Kanäle  Druckerport /dev/parport0"

# " RAST+" four times: 16 samples a column, the whole capture on the screen; each click waited for
# on the zoom readout (row 27 from column 65).
for _ in 2 4 8 16; do
  before=$(e2e_region_sum "$E2E_SHOT" 512 416 128 16)
  e2e_press RAST+
  e2e_wait_region_change 512 416 128 16 "$before"
done

# START: a new capture, taken at another point of the port's 100 ms period, so the traces change;
# a capture (64,896 reads) is longer than the period, so it holds a burst (bit 7 high).
before=$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)
e2e_press START
e2e_wait_region_change 0 19 640 391 "$before"
[ "$(e2e_count_colour "$E2E_SHOT" 0 19 640 391 "$red")" -gt 0 ] ||
  test_fail "the capture after START shows no burst (bit 7 never high)"

# Captures until one holds the whole text (at 1.37 us a read a capture lasts 89 ms, less than the
# port's period of 100 ms). F12 dumps it, each sample at its measured time: about the read cost a
# sample (a little more where the machine held the reads up).
ppdev_whole_text
decoded=$?
[ "$decoded" -ne 1 ] ||
  test_fail "sigrok decodes '$PPDEV_TEXT' from Select at $read_ns ns a read; $(cat "$E2E_DIR/sigrok.err")"
[ "$decoded" -eq 0 ] || echo "note: the machine held every one of ten captures up within its burst"
read -r period kind <<<"$(vcd_read period "$PPDEV_VCD")"
[ "$kind" = measured ] || test_fail "the dump names its period as '$kind', expected measured"
# (2 us, the start value, is 46 % off.)
ppdev_measured_period_fits "$period" "$PPDEV_VCD" "$read_ns" ||
  test_fail "the dump names $period ns a sample, expected about $read_ns ns (gaps named, their time, more: $(vcd_read gaps "$PPDEV_VCD"))"

# " QUIT ": status 0, and the port handed back before its descriptor closed.
e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"
events=$(ppdev_port_events)
[ "$events" = "open claim release close" ] || test_fail "the port saw '$events', expected 'open claim release close'"
echo "ok"
