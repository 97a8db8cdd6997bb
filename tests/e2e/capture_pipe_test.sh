#!/usr/bin/env bash
# A 2 s capture of the signal generator through the standard output straight into sigrok-cli's
# UART decoder: the generator's text comes out of every burst the machine did not harm.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"
test_need sigrok-cli

# tee keeps what went through the pipe, for the reader of the dump below.
LPTANALYZER_PORT=sim "$BINARY" --capture - --time 2s --quiet | tee piped.vcd |
  sigrok-cli -I vcd -i - -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data >decoded 2>sigrok.err
statuses=("${PIPESTATUS[@]}")
[ "${statuses[0]}" -eq 0 ] || test_fail "lptanalyzer ended with status ${statuses[0]}"
[ "${statuses[2]}" -eq 0 ] || test_fail "sigrok-cli ended with status ${statuses[2]}: $(cat sigrok.err)"
capture_lasts piped.vcd 2000000000
text=$(capture_uart_text <decoded)
decoded=$(capture_count "$text")
# A burst every 100 ms: 2 s hold about 20. Every one the machine did not harm (capture_unharmed)
# decodes; without real-time priority a busy machine may harm them all.
capture_unharmed piped.vcd
[ "$decoded" -ge "$UNHARMED_SERIAL" ] ||
  test_fail "$decoded bursts decoded, but $UNHARMED_SERIAL of the $WHOLE_BURSTS whole ones came through unharmed: '${text:0:200}'"
echo "PASS: $decoded bursts of \"Hallo Druckerport!\" decoded from the pipe ($UNHARMED_SERIAL of $WHOLE_BURSTS unharmed)"
