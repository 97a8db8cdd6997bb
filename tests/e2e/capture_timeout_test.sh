#!/usr/bin/env bash
# A trigger that the generator never meets (ack pulses low only inside a burst, while busy_raw
# is high) ends at --timeout with status 3, a message, and no file: neither under the output's
# name nor a temporary one; an old file of that name is untouched.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"

LPTANALYZER_PORT=sim "$BINARY" --capture never.vcd --trigger ack=0,busy_raw=0 --timeout 300ms 2>err
status=$?
[ "$status" -eq 3 ] || test_fail "status $status, not 3: $(cat err)"
grep -q 'kein Trigger (ack=0,busy_raw=0) innerhalb von 300 ms; keine Datei geschrieben' err ||
  test_fail "message: $(cat err)"
[ -z "$(ls -A)" ] || [ "$(ls -A)" = "err" ] || test_fail "files left: $(ls -A)"

echo "old" >kept.vcd
LPTANALYZER_PORT=sim "$BINARY" --capture kept.vcd --trigger ack=0,busy_raw=0 --timeout 100ms 2>/dev/null
[ $? -eq 3 ] || test_fail "status for the second run"
[ "$(cat kept.vcd)" = "old" ] || test_fail "the old file was touched"
echo "PASS: no trigger, status 3, no file"
