#!/usr/bin/env bash
# The calibration on a parallel port through ppdev, end to end: the real binary in Xvfb with the
# fake /dev/parport0 preloaded, whose status reads cost PPDEV_READ_NS each (default 3000 ns, so
# that the measured period differs from the start value of 2 us). Before " EICH." a dump (F12)
# names the start value; " EICH." counts 30 s of captures against the real-time clock; the dump
# after it names the read cost in whole microseconds, and with that period its Select line decodes
# to the port's text. QUIT ends with status 0 and the port released. PPDEV_CATCH_UP sets the
# fake's FAKE_PARPORT_CATCH_UP (default 1: the reads keep to their pace, which the dump's stamps,
# sample index times the period, take for granted).
#
#   bash ppdev_calibration_test.sh LPTANALYZER_BINARY LIBFAKE_PARPORT
set -u
# shellcheck source=ppdev_lib.sh
. "$(dirname "$0")/ppdev_lib.sh"
ppdev_setup "$@"
read_ns=${PPDEV_READ_NS:-3000}
catch_up=${PPDEV_CATCH_UP:-1}
# The time per sample is shown and stored in whole microseconds, at least 1.
expected=$(((read_ns + 500) / 1000))
[ "$expected" -ge 1 ] || expected=1
[ "$expected" -ne 2 ] || echo "note: at $read_ns ns a read the calibration cannot be told from the start value" >&2

e2e_start "$PPDEV_BINARY" "${PPDEV_SETTINGS[@]}" "FAKE_PARPORT_READ_NS=$read_ns" "FAKE_PARPORT_CATCH_UP=$catch_up"
e2e_wait_until 10 ppdev_panel_drawn || e2e_fail "the first redraw did not come"

vcd=$(ppdev_export_vcd)
period=$(ppdev_vcd_period "$vcd")
[ "$period" = 2 ] || e2e_fail "before EICH. the dump names '$period' us, expected the start value 2"

# "  EICH." (upper row, button 8): about 31 s of passes, then the beep and a pause of 2 s. F12 is
# answered between passes too, with the time per sample in force; the first dump that names
# another period than 2 comes after the measurement.
e2e_click 375 425
sleep 30
for _ in $(seq 20); do
  vcd=$(ppdev_export_vcd)
  period=$(ppdev_vcd_period "$vcd")
  [ "$period" != 2 ] && break
  sleep 1
done
[ "$period" = "$expected" ] ||
  e2e_fail "after EICH. at $read_ns ns a read the dump names '$period' us, expected $expected"
text=$(ppdev_decode_select "$vcd")
[[ $text == *"Hallo Druckerport!"* ]] ||
  e2e_fail "sigrok decodes '$text' from Select at the calibrated $period us; $(cat "$E2E_DIR/sigrok.err")"

# The calibration's end (the beep, the pause) must be over before QUIT is seen; the click is
# repeated until the program ends.
for _ in $(seq 10); do
  e2e_click 75 455
  e2e_wait_until 1 false
  e2e_alive || break
done
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after QUIT"
events=$(ppdev_port_events)
[ "$events" = "open claim release close" ] || e2e_fail "the port saw '$events', expected 'open claim release close'"
echo "ok"
