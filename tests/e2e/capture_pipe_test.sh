#!/usr/bin/env bash
# A 2 s capture of the signal generator through the standard output straight into sigrok-cli's
# UART decoder: the generator's text comes out.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"
test_need sigrok-cli

LPTANALYZER_PORT=sim "$BINARY" --capture - --time 2s --quiet |
  sigrok-cli -I vcd -i - -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data >decoded 2>sigrok.err
statuses=("${PIPESTATUS[@]}")
[ "${statuses[0]}" -eq 0 ] || test_fail "lptanalyzer ended with status ${statuses[0]}"
[ "${statuses[1]}" -eq 0 ] || test_fail "sigrok-cli ended with status ${statuses[1]}: $(cat sigrok.err)"
# One character a line ("uart-1: H"); the blank of the text is the line with nothing after ": ".
text=$(sed -n 's/^uart-1: \(.\)$/\1/p; s/^uart-1: $/ /p' decoded | tr -d '\n')
case "$text" in
  *"Hallo Druckerport!"*) ;;
  *) test_fail "the decoder did not read the text: '${text:0:200}'" ;;
esac
bursts=$(grep -o "Hallo Druckerport!" <<<"$text" | wc -l)
# A burst every 100 ms: 2 s hold about 20.
# Not all 20: a read held up in the middle of a block of 256 puts the rest of that block at
# slightly wrong times, and a machine under a full test run holds reads up now and then.
[ "$bursts" -ge 10 ] || test_fail "only $bursts bursts decoded in 2 s"
echo "PASS: $bursts bursts of \"Hallo Druckerport!\" decoded from the pipe"
