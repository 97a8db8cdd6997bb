#!/usr/bin/env bash
# All 17 lines through ppdev, without a window: on the fake port the program switches the data
# lines to input and releases its control outputs, reads the three registers a sample, and the
# fake's printer transfer decodes with sigrok-cli's parallel decoder, clocked by the printer's
# nAck, its serial text from select. The control lines are what Linux's driver answers through
# ppdev, its copy of the last write (the fake answers so, as tests/kernel shows the driver does):
# they stand still at the released outputs, nStrobe high.
set -u
. "$(dirname "$0")/../e2e/capture_lib.sh"
[ $# -eq 2 ] || test_fail "usage: $(basename "$0") LPTANALYZER_BINARY LIBFAKE_PARPORT"
library=$(realpath "$2")
capture_setup "$1"
test_need sigrok-cli python3 xxd

fake=(env "LD_PRELOAD=$library" FAKE_PARPORT_READ_NS=1370 FAKE_PARPORT_LOG=port.log
  "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
# Every burst the machine did not hold up at one of its changes (capture_unharmed) decodes with both
# decoders: a virtual machine stops its processors now and then by itself, 20 to 50 us at a time,
# and a busy machine holds an ordinary thread up for milliseconds.
"${fake[@]}" "$BINARY" --capture - --port /dev/parport0 --lines all --time 700ms --quiet >all.vcd ||
  test_fail "--lines all on the fake port ended with status $?"
capture_unharmed all.vcd
capture_lasts all.vcd 700000000
printed=$(capture_decode_parallel all.vcd nack)
cp sigrok.err parallel.err
serial=$(capture_decode_uart all.vcd)
[ "$(capture_count "$printed")" -ge "$UNHARMED_PRINTER_BY_NACK" ] ||
  test_fail "the parallel decoder read '${printed:0:200}' ($(cat parallel.err)), $UNHARMED_PRINTER_BY_NACK of $WHOLE_BURSTS bursts unharmed"
[ "$(capture_count "$serial")" -ge "$UNHARMED_SERIAL" ] ||
  test_fail "the UART decoder read '${serial:0:200}' ($(cat sigrok.err)), $UNHARMED_SERIAL of $WHOLE_BURSTS bursts unharmed"
grep -q "Druckerport /dev/parport0" all.vcd || test_fail "the dump does not name the port"
for wire in nstrobe nautofd ninit nselectin; do
  [ "$(vcd_read initial all.vcd "$wire")" = 1 ] || test_fail "$wire is not high: the outputs were not released"
  [ -z "$(vcd_read first-change all.vcd "$wire" 0)" ] || test_fail "$wire changed, though ppdev gives the driver's copy"
done
# The default capture reads the status register alone: the printer's lines are left as they are.
"${fake[@]}" "$BINARY" --capture four.vcd --port /dev/parport0 --samples 1000 --quiet || test_fail "status $?"
[ "$(grep 'var wire 1 ' four.vcd | grep -vc ' luecke ')" -eq 4 ] || test_fail "the default dump has other wires than four"
echo "PASS: $(capture_count "$printed") transfers ($UNHARMED_PRINTER_BY_NACK unharmed) and $(capture_count "$serial") texts ($UNHARMED_SERIAL unharmed) of $WHOLE_BURSTS bursts through ppdev"
