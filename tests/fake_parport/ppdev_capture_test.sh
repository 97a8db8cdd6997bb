#!/usr/bin/env bash
# A capture without a window on the fake /dev/parport0 whose reads fail after 50,000: no read that
# failed is ever written as a sample. To the standard output or a FIFO the dump ends at the last
# good read, with a closing comment that names the fault, and the message says what was written
# and where it stops; a file is not written at all (a capture that stopped short replaces
# nothing); a capture that fails while it waits for its trigger writes nothing. Status 1 each time.
# And the source a capture samples when LPTANALYZER_PORT is unset: the port when it can be had,
# else the generator with one line on stderr that says why (also with --quiet); a port named with
# --port never falls back.
#
#   bash ppdev_capture_test.sh LPTANALYZER_BINARY LIBFAKE_PARPORT
set -u
# shellcheck source=../e2e/capture_lib.sh
. "$(dirname "$0")/../e2e/capture_lib.sh"
capture_setup "$1"
library=$(realpath "${2:?usage: $0 LPTANALYZER_BINARY LIBFAKE_PARPORT}")
fault="Lesefehler Druckerport /dev/parport0: Input/output error"
# The first of the 50,000 good reads warms the way to the port and is no sample.
comment="   ended early after 49999 samples: the port stopped reading ($fault); the dump ends at the last good read"

capture() {  # ARG...: the program on the failing fake port; stdout and stderr as the caller sends them
  # A sanitizer build's runtime must come first in the process unless told not to check.
  env LD_PRELOAD="$library" LPTANALYZER_PORT=/dev/parport0 FAKE_PARPORT_FAIL_AFTER=50000 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" timeout 60 "$BINARY" --capture "$@"
}
# the_dump_stops_short FILE: a whole dump (header to the closing comment) of exactly the 49,999
# good reads that are samples.
# shellcheck disable=SC2016  # $date, $end and $enddefinitions are the dump's keywords
the_dump_stops_short() {
  head -n 1 "$1" | grep -qx '\$date' || test_fail "$1 has no header"
  grep -q '^\$enddefinitions \$end$' "$1" || test_fail "$1 has no definitions"
  grep -qxF "$comment" "$1" || test_fail "$1 does not end with the fault's comment: $(tail -n 3 "$1")"
  [ "$(tail -n 1 "$1")" = '$end' ] || test_fail "$1 is cut off: $(tail -n 1 "$1")"
}
said() {  # FILE TEXT...: FILE holds exactly the line "lptanalyzer: TEXT"
  local file=$1
  shift
  [ "$(cat "$file")" = "lptanalyzer: $*" ] || test_fail "said '$(cat "$file")', not 'lptanalyzer: $*'"
}
written='Abtastwerte geschrieben \([0-9]+ ms\), bis zum letzten guten Lesen; der Kommentar am Ende nennt den Fehler$'

capture - --quiet >stdout.vcd 2>stdout.err
status=$?
[ "$status" -eq 1 ] || test_fail "to the standard output: status $status, not 1"
grep -Eqx "lptanalyzer: $fault; die Standardausgabe: 49\.999 $written" stdout.err ||
  test_fail "to the standard output it said: $(cat stdout.err)"
the_dump_stops_short stdout.vcd

mkfifo pipe
cat pipe >fifo.vcd &
reader=$!
capture pipe --quiet 2>fifo.err
status=$?
wait "$reader"
[ "$status" -eq 1 ] || test_fail "into a FIFO: status $status, not 1"
grep -Eqx "lptanalyzer: $fault; pipe: 49\.999 $written" fifo.err || test_fail "into a FIFO it said: $(cat fifo.err)"
the_dump_stops_short fifo.vcd

capture file.vcd --quiet 2>file.err
status=$?
[ "$status" -eq 1 ] || test_fail "to a file: status $status, not 1"
said file.err "$fault; keine Datei geschrieben"
[ ! -e file.vcd ] || test_fail "a file was written from a capture that stopped short"

# Waiting for a trigger that never comes (ack and busy_raw are never low together).
capture - --trigger ack=0,busy_raw=0 >waiting.vcd 2>waiting.err
status=$?
[ "$status" -eq 1 ] || test_fail "while waiting for the trigger: status $status, not 1"
said waiting.err "$fault; nichts geschrieben"
[ ! -s waiting.vcd ] || test_fail "something was written before the trigger: $(head -c 200 waiting.vcd)"

# --- the source nobody named ---------------------------------------------------------------------
unset_port() {  # FAKE_SETTING... -- ARG...: the program with LPTANALYZER_PORT unset, on the fake
  local fake=()
  while [ "$1" != -- ]; do fake+=("$1"); shift; done
  shift
  env -u LPTANALYZER_PORT LD_PRELOAD="$library" "${fake[@]}" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" timeout 60 "$BINARY" --capture "$@"
}
# what | the fake's settings | the line on stderr ("" for none) | the source the dump names
unnamed_rows=(
  "port there|FAKE_PARPORT_READ_NS=1500||Druckerport /dev/parport0"
  "port absent|FAKE_PARPORT_ABSENT=1|Druckerport /dev/parport0 lässt sich nicht öffnen: No such file or directory; Eingang ist der Signalgenerator|Signalgenerator"
  "port refused|FAKE_PARPORT_CLAIM_ERRNO=ENXIO|Druckerport /dev/parport0 lässt sich nicht belegen: No such device or address; Eingang ist der Signalgenerator|Signalgenerator"
)
for row in "${unnamed_rows[@]}"; do
  IFS='|' read -r what fake line source <<<"$row"
  unset_port "$fake" -- unnamed.vcd --samples 1000 --quiet 2>unnamed.err
  status=$?
  [ "$status" -eq 0 ] || test_fail "$what: status $status, not 0: $(cat unnamed.err)"
  if [ -z "$line" ]; then
    [ ! -s unnamed.err ] || test_fail "$what: said '$(cat unnamed.err)'"
  else
    said unnamed.err "$line"
  fi
  grep -q "one sample every .*, $source)" unnamed.vcd || test_fail "$what: the dump does not name $source: $(sed -n 8p unnamed.vcd)"
done
# Named, the port is that port or none.
unset_port FAKE_PARPORT_CLAIM_ERRNO=ENXIO -- named.vcd --port /dev/parport0 --quiet 2>named.err
status=$?
[ "$status" -eq 1 ] || test_fail "--port with the port refused: status $status, not 1"
said named.err "Druckerport /dev/parport0 lässt sich nicht belegen: No such device or address"
[ ! -e named.vcd ] || test_fail "--port with the port refused wrote a dump"

leftover=$(find . -name '.*' -type f | head -1)
[ -z "$leftover" ] || test_fail "a temporary file was left: $leftover"
echo "PASS: a failing port ends each capture at its last good read and says so; an unnamed source is named"
