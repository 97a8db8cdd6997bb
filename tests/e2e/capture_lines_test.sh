#!/usr/bin/env bash
# All 17 lines of the port from the signal generator: its printer transfer decodes with sigrok-cli's
# parallel decoder (clocked by nStrobe, the data lines), its serial text with the UART decoder from
# the same dump's select wire, from every burst the machine did not harm; a recording refuses
# other lines than the screen's four.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"
test_need sigrok-cli python3 xxd

"$BINARY" --capture all.vcd --port sim --lines all --time 700ms --quiet || test_fail "--lines all ended with status $?"
# The 17 lines, and the wire of the held-up stretches beside them.
[ "$(grep 'var wire 1 ' all.vcd | grep -vc ' luecke ')" -eq 17 ] || test_fail "not 17 wires: $(grep var all.vcd)"
grep -qxF "\$var wire 1 2 luecke \$end" all.vcd || test_fail "no gap wire after the 17: $(grep var all.vcd)"
vcd_read initial all.vcd nstrobe >/dev/null || test_fail "no nstrobe wire: $(grep var all.vcd)"
grep -q "nstrobe: pin 1, control register bit 0, which reads the inverse of the pin" all.vcd ||
  test_fail "the header does not name the pins and registers"
# 700 ms hold six or seven bursts; every one the machine did not harm decodes.
capture_unharmed all.vcd
capture_lasts all.vcd 700000000
printed=$(capture_decode_parallel all.vcd)
[ "$(capture_count "$printed")" -ge "$UNHARMED_PRINTER" ] ||
  test_fail "the parallel decoder read '${printed:0:200}' ($(cat sigrok.err)), $UNHARMED_PRINTER of $WHOLE_BURSTS bursts unharmed"
serial=$(capture_decode_uart all.vcd)
[ "$(capture_count "$serial")" -ge "$UNHARMED_SERIAL" ] ||
  test_fail "the UART decoder read '${serial:0:200}' ($(cat sigrok.err)), $UNHARMED_SERIAL of $WHOLE_BURSTS bursts unharmed"

# A trigger on a chosen line, at its pin: the strobe's first fall.
"$BINARY" --capture strobe.vcd --port sim --lines nstrobe,d0 --trigger nstrobe=f --pretrigger 10 --samples 100 --quiet ||
  test_fail "--trigger nstrobe=f ended with status $?"
read -r sample _ <<<"$(vcd_read trigger strobe.vcd)"
[ "$sample" = 10 ] || test_fail "the trigger is at sample '$sample', not 10"
[ "$(vcd_read initial strobe.vcd nstrobe)" = 1 ] || test_fail "nstrobe is not high (idle, at its pin) before the strobe"

# A recording holds the screen's four lines.
"$BINARY" --capture x.log --port sim --lines all 2>err
status=$?
[ "$status" -eq 2 ] || test_fail "a recording with --lines ended with status $status"
grep -q "eine Aufzeichnung (.log) hält die vier Statusleitungen des Bildschirms" err || test_fail "message: $(cat err)"
[ ! -e x.log ] || test_fail "a recording was written"
echo "PASS: $(capture_count "$printed") transfers decoded from the data lines ($UNHARMED_PRINTER unharmed), $(capture_count "$serial") texts from select ($UNHARMED_SERIAL unharmed), of $WHOLE_BURSTS bursts"
