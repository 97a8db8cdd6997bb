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
test_need sigrok-cli python3

fake=(env "LD_PRELOAD=$library" FAKE_PARPORT_READ_NS=1370 FAKE_PARPORT_LOG=port.log
  "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
# A virtual machine stops its processors now and then by itself, 20 to 50 us at a time, mostly on
# the kernel's tick (a bare clock loop at real-time priority sees it too); at 4.1 us a sample such a
# stop can shift a serial frame's start past the middle of a bit, and at the suite's busy start
# the stops are longer. So up to three captures, until one dump gives both decoders three whole texts.
for attempt in 1 2 3; do
  "${fake[@]}" "$BINARY" --capture - --port /dev/parport0 --lines all --time 700ms --quiet >all.vcd ||
    test_fail "--lines all on the fake port ended with status $?"
  printed=$(capture_decode_parallel all.vcd nack)
  cp sigrok.err parallel.err
  serial=$(capture_decode_uart all.vcd)
  [ "$(capture_count "$printed")" -ge 3 ] && [ "$(capture_count "$serial")" -ge 3 ] && break
  echo "capture $attempt: $(capture_count "$printed") transfers, $(capture_count "$serial") serial texts"
done
[ "$(capture_count "$printed")" -ge 3 ] || test_fail "the parallel decoder read '${printed:0:200}' ($(cat parallel.err))"
[ "$(capture_count "$serial")" -ge 3 ] || test_fail "the UART decoder read '${serial:0:200}' ($(cat sigrok.err))"
grep -q "Druckerport /dev/parport0" all.vcd || test_fail "the dump does not name the port"
for wire in nstrobe nautofd ninit nselectin; do
  [ "$(vcd_read initial all.vcd "$wire")" = 1 ] || test_fail "$wire is not high: the outputs were not released"
  [ -z "$(vcd_read first-change all.vcd "$wire" 0)" ] || test_fail "$wire changed, though ppdev gives the driver's copy"
done
# The default capture reads the status register alone: the printer's lines are left as they are.
"${fake[@]}" "$BINARY" --capture four.vcd --port /dev/parport0 --samples 1000 --quiet || test_fail "status $?"
[ "$(grep -c 'var wire 1 ' four.vcd)" -eq 4 ] || test_fail "the default dump has other wires than four"
echo "PASS: $(capture_count "$printed") transfers and $(capture_count "$serial") texts through ppdev"
