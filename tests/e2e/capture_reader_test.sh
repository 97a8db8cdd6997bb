#!/usr/bin/env bash
# A reader that leaves ends the capture as a failed write, whenever it leaves: while the trigger is
# awaited (nothing is written then, yet the capture must not wait for ever), in the middle of a
# capture, into a pipe and into a FIFO. Each time: the message, status 1, within moments.
set -u
# shellcheck source=capture_lib.sh
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"

gone_to() {  # WHAT NAME STATUS ERRFILE: the capture's status and its message for the output NAME
  [ "$3" -eq 1 ] || test_fail "$1: status $3, not 1 ($(cat "$4"))"
  # A reader that stops reading may first cost samples, and the capture says so before it ends.
  [ "$(grep -v ' Abtastwerte gingen verloren, die Ausgabe kam nicht nach' "$4")" = \
    "lptanalyzer: $2: der Leser hat die Ausgabe geschlossen" ] || test_fail "$1: said '$(cat "$4")'"
}
# The trigger never comes: ack and busy_raw are never low together. The timeout of 20 s is the
# test's way out where the reader's leaving goes unnoticed.
# shellcheck disable=SC2054  # the comma joins two conditions of one trigger
never=(--trigger ack=0,busy_raw=0 --quiet)

# The reader is `sleep`: it leaves without reading a byte.
# shellcheck disable=SC2216
LPTANALYZER_PORT=sim timeout 20 "$BINARY" --capture - "${never[@]}" 2>waiting.err | sleep 0.3
gone_to "the reader leaves while the trigger is awaited" "die Standardausgabe" "${PIPESTATUS[0]}" waiting.err

# shellcheck disable=SC2216
LPTANALYZER_PORT=sim timeout 20 "$BINARY" --capture - --continuous --quiet 2>running.err | sleep 0.5
gone_to "the reader leaves mid-capture" "die Standardausgabe" "${PIPESTATUS[0]}" running.err

mkfifo pipe
(exec 3<pipe; sleep 0.5) &  # a reader that opens the FIFO and leaves without reading
LPTANALYZER_PORT=sim timeout 20 "$BINARY" --capture pipe "${never[@]}" 2>fifo.err
status=$?
wait
gone_to "the FIFO's reader leaves while the trigger is awaited" pipe "$status" fifo.err
echo "PASS: a reader that leaves ends the capture, waiting or running"
