#!/usr/bin/env bash
# The program on a parallel port through ppdev, end to end: the real binary in Xvfb with the fake
# /dev/parport0 preloaded. The title names the port; START captures the port's signal (the burst
# on the screen); F12 writes a dump whose Select line sigrok decodes to the text the port sends;
# QUIT ends with status 0 and the port released and closed.
#
#   bash ppdev_port_test.sh LPTANALYZER_BINARY LIBFAKE_PARPORT
#
# PPDEV_READ_NS sets the fake's cost of one status read (default 2000 ns), PPDEV_CATCH_UP its
# FAKE_PARPORT_CATCH_UP (default 1). The dump stamps sample i at i times the time per sample,
# which is 2 us until EICH. has run: the text decodes when the reads keep to that pace, which the
# fake's grid does through the machine's short hold-ups.
set -u
# shellcheck source=ppdev_lib.sh
. "$(dirname "$0")/ppdev_lib.sh"
ppdev_setup "$@"
read_ns=${PPDEV_READ_NS:-2000}
catch_up=${PPDEV_CATCH_UP:-1}

red='#AA0000'  # 4: bit 7, high while the port's burst lasts

e2e_start "$PPDEV_BINARY" "${PPDEV_SETTINGS[@]}" "FAKE_PARPORT_READ_NS=$read_ns" "FAKE_PARPORT_CATCH_UP=$catch_up"
e2e_wait_until 10 ppdev_panel_drawn || e2e_fail "the first redraw did not come"
ppdev_title_is "Logikanalysator  4 Kanäle  Druckerport /dev/parport0"

# " RAST+" four times: 16 samples a column, the whole capture on the screen; each click waited for
# on the zoom readout (row 27 from column 65).
for _ in 2 4 8 16; do
  before=$(e2e_region_sum "$E2E_SHOT" 512 416 128 16)
  e2e_click 425 425
  e2e_wait_region_change 512 416 128 16 "$before"
done

# START: a new capture, taken at another point of the port's 100 ms period, so the traces change;
# a capture (64,896 reads) is longer than the period, so it holds a burst (bit 7 high).
before=$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)
e2e_click 75 425
e2e_wait_region_change 0 19 640 391 "$before"
[ "$(e2e_count_colour "$E2E_SHOT" 0 19 640 391 "$red")" -gt 0 ] ||
  e2e_fail "the capture after START shows no burst (bit 7 never high)"

# F12: the capture as a dump, at the start value of the time per sample.
vcd=$(ppdev_export_vcd)
period=$(ppdev_vcd_period "$vcd")
[ "$period" = 2 ] || e2e_fail "the dump names a period of '$period' us, expected 2 (no calibration yet)"
text=$(ppdev_decode_select "$vcd")
[[ $text == *"Hallo Druckerport!"* ]] ||
  e2e_fail "sigrok decodes '$text' from Select at $read_ns ns a read; $(cat "$E2E_DIR/sigrok.err")"

# " QUIT ": status 0, and the port handed back before its descriptor closed.
e2e_click 75 455
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after QUIT"
events=$(ppdev_port_events)
[ "$events" = "open claim release close" ] || e2e_fail "the port saw '$events', expected 'open claim release close'"
echo "ok"
