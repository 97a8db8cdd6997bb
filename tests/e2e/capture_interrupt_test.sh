#!/usr/bin/env bash
# Ctrl-C (SIGINT) in the middle of a long capture: status 130, and a complete dump under the
# output's name that sigrok-cli reads to its end without an error; no temporary file is left.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"
test_need sigrok-cli

# A script's background job has SIGINT ignored, and the program keeps what it was started with: it
# starts as from a terminal's shell.
LPTANALYZER_PORT=sim env --default-signal=INT,QUIT "$BINARY" --capture long.vcd --samples 100M --quiet &
pid=$!
# The signal comes once the capture is under way: its temporary file stands there (on a loaded
# machine the start alone can take a while), and half a second later it holds a few bursts.
for _ in $(seq 100); do
  [ -n "$(find . -maxdepth 1 -name '.long.vcd.*' | head -1)" ] && break
  sleep 0.1
done
sleep 0.5
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" -eq 130 ] || test_fail "status $status after SIGINT, not 130"
[ -s long.vcd ] || test_fail "no dump under the output's name"
leftover=$(find . -name '.*' -type f | head -1)
[ -z "$leftover" ] || test_fail "a temporary file was left: $leftover"
interrupted=$(vcd_read comments long.vcd | sed -n 's/^interrupted: the capture was ended early after \([0-9]*\) samples$/\1/p')
[ -n "$interrupted" ] || test_fail "the dump does not say it was cut short"
sigrok-cli -I vcd -i long.vcd -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data >decoded 2>sigrok.err ||
  test_fail "sigrok-cli: $(cat sigrok.err)"
[ ! -s sigrok.err ] || test_fail "sigrok-cli complained: $(cat sigrok.err)"
# Every burst the machine did not harm decodes (capture_unharmed).
capture_unharmed long.vcd
text=$(capture_uart_text <decoded)
[ "$(capture_count "$text")" -ge "$UNHARMED_SERIAL" ] ||
  test_fail "$(capture_count "$text") texts decoded from the interrupted dump, $UNHARMED_SERIAL of its $WHOLE_BURSTS bursts unharmed"
echo "PASS: interrupted after $interrupted samples, read to the end, $(capture_count "$text") texts ($UNHARMED_SERIAL of $WHOLE_BURSTS bursts unharmed)"
