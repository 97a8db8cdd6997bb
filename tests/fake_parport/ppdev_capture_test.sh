#!/usr/bin/env bash
# A capture without a window on the fake /dev/parport0 whose reads fail after 50,000: no read that
# failed is ever written as a sample. The dump ends at the last good read, with a closing comment
# that names the fault, and the message says what was written and where it stops: to the standard
# output, into a FIFO, and into a file, which is kept under its name (an old file of that name
# replaced), also with all 17 lines and with a trigger and pretrigger; a table of the changes (CSV)
# and a sigrok session are kept up to there as well, and the message names no comment. A recording, which holds
# exactly 64,896 samples, and a capture that fails while it waits for its trigger write nothing and
# say so; an old file stays as it was. Status 1 each time.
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
fault="Lesefehler Druckerport /dev/parport0: Ein-/Ausgabefehler"
# The first of the 50,000 good reads warms the way to the port and is no sample.
comment="   ended early after 49999 samples: the port stopped reading ($fault); the dump ends at the last good read"

capture() {  # ARG...: the program on the fake port that fails after GOOD_READS (50,000) reads
  # A sanitizer build's runtime must come first in the process unless told not to check.
  env LD_PRELOAD="$library" LPTANALYZER_PORT=/dev/parport0 FAKE_PARPORT_FAIL_AFTER="${GOOD_READS:-50000}" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" timeout 60 "$BINARY" --capture "$@"
}
# the_dump_stops_short FILE [COMMENT]: a whole dump (header to the closing comment) of exactly the
# 49,999 good reads that are samples (or what COMMENT says).
# shellcheck disable=SC2016  # $date, $end and $enddefinitions are the dump's keywords
the_dump_stops_short() {
  head -n 1 "$1" | grep -qx '\$date' || test_fail "$1 has no header"
  grep -q '^\$enddefinitions \$end$' "$1" || test_fail "$1 has no definitions"
  grep -qxF "${2:-$comment}" "$1" || test_fail "$1 does not end with the fault's comment: $(tail -n 3 "$1")"
  [ "$(tail -n 1 "$1")" = '$end' ] || test_fail "$1 is cut off: $(tail -n 1 "$1")"
}
said() {  # FILE TEXT...: FILE holds exactly the line "lptanalyzer: TEXT"
  local file=$1
  shift
  [ "$(cat "$file")" = "lptanalyzer: $*" ] || test_fail "said '$(cat "$file")', not 'lptanalyzer: $*'"
}
# The length as the message gives it: 50,000 reads take about 69 ms ("69 ms"); a busy machine that
# holds an ordinary thread up makes it seconds ("1,1 s").
written='Abtastwerte geschrieben \(([0-9]+ ms|[0-9]+(,[0-9]+)? s)\), bis zum letzten guten Lesen; der Kommentar am Ende nennt den Fehler$'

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

# Into a file: kept under its name, up to the last good read, an old file replaced.
printf 'old\n' >file.vcd
capture file.vcd --quiet 2>file.err
status=$?
[ "$status" -eq 1 ] || test_fail "to a file: status $status, not 1"
grep -Eqx "lptanalyzer: $fault; file\.vcd: 49\.999 $written" file.err || test_fail "to a file it said: $(cat file.err)"
the_dump_stops_short file.vcd

# A table of the changes keeps its rows up to the last good read too; it has no place for a comment.
capture file.csv --quiet 2>csv.err
status=$?
[ "$status" -eq 1 ] || test_fail "to a table: status $status, not 1"
grep -Eqx "lptanalyzer: $fault; file\.csv: 49\.999 ${written%%; der Kommentar*}\$" csv.err ||
  test_fail "to a table it said: $(cat csv.err)"
[ "$(head -n 1 file.csv)" = "time_s,select,paper_end,ack,busy_raw" ] || test_fail "file.csv has no header: $(head -n 1 file.csv)"
[ "$(wc -l <file.csv)" -ge 3 ] || test_fail "file.csv holds no rows of samples"

# So does a sigrok session: the archive is whole, its samples end where the good reads end.
capture file.sr --quiet 2>sr.err
status=$?
[ "$status" -eq 1 ] || test_fail "to a session: status $status, not 1"
grep -Eqx "lptanalyzer: $fault; file\.sr: 49\.999 ${written%%; der Kommentar*}\$" sr.err ||
  test_fail "to a session it said: $(cat sr.err)"
python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
assert z.namelist()[:3] == ["version", "metadata", "logic-1-1"], z.namelist()
assert sum(len(z.read(n)) for n in z.namelist() if n.startswith("logic-1-")) > 0' file.sr ||
  test_fail "file.sr is no whole session with samples"

# All 17 lines: three reads a sample. The first read is the control register's as the lines are
# made inputs, the next three warm the way; sample 16,665 ends with read 49,999, and of sample
# 16,666 the data read is the last good one.
capture all.vcd --lines all --time 2s --quiet 2>all.err
status=$?
[ "$status" -eq 1 ] || test_fail "--lines all to a file: status $status, not 1"
grep -Eqx "lptanalyzer: $fault; all\.vcd: 16\.665 $written" all.err || test_fail "--lines all said: $(cat all.err)"
the_dump_stops_short all.vcd "${comment/49999/16665}"
grep -qxF "\$scope module lpt_port \$end" all.vcd || test_fail "all.vcd is no dump of the port's lines"

# A trigger and a pretrigger: the output begins 1,000 samples before the first rise of busy_raw
# (300,000 reads hold several bursts) and ends at the last good read.
GOOD_READS=300000 capture trigger.vcd --trigger busy_raw=r --pretrigger 1000 --continuous --quiet 2>trigger.err
status=$?
[ "$status" -eq 1 ] || test_fail "with a trigger to a file: status $status, not 1"
grep -Eqx "lptanalyzer: $fault; trigger\.vcd: [0-9.]+ $written" trigger.err ||
  test_fail "with a trigger it said: $(cat trigger.err)"
count=$(grep -Eo '[0-9.]+ Abtastwerte geschrieben' trigger.err | cut -d' ' -f1 | tr -d .)
{ [ "$count" -gt 1000 ] && [ "$count" -le 299999 ]; } || test_fail "with a trigger: $count samples"
the_dump_stops_short trigger.vcd "${comment/49999/$count}"
[ "$(vcd_read trigger trigger.vcd | cut -d' ' -f1)" = 1000 ] ||
  test_fail "trigger.vcd does not name its trigger at sample 1000: $(vcd_read comments trigger.vcd | head -n 3)"

# A recording must hold all its 64,896 samples: nothing is written, an old one stays.
printf 'old\n' >record.log
capture record.log --quiet 2>record.err
status=$?
[ "$status" -eq 1 ] || test_fail "a recording: status $status, not 1"
said record.err "$fault; nach 49.999 Abtastwerten, eine Aufzeichnung hält aber genau 64.896: keine Datei geschrieben"
[ "$(cat record.log)" = old ] || test_fail "the old recording was replaced"

# Waiting for a trigger that never comes (ack and busy_raw are never low together).
capture - --trigger ack=0,busy_raw=0 >waiting.vcd 2>waiting.err
status=$?
[ "$status" -eq 1 ] || test_fail "while waiting for the trigger: status $status, not 1"
# Without --quiet the machine's line about the sampling comes first (realtime_line).
realtime=$(realtime_line "$BINARY") || exit 1
expected=$(joined_lines "$realtime" "lptanalyzer: $fault; bevor der Trigger kam; nichts geschrieben")
said_there=$(without_processors_taken <waiting.err)
[ "$said_there" = "$expected" ] || test_fail "while waiting it said '$said_there', not '$expected'"
[ ! -s waiting.vcd ] || test_fail "something was written before the trigger: $(head -c 200 waiting.vcd)"
printf 'old\n' >waiting-file.vcd
capture waiting-file.vcd --trigger ack=0,busy_raw=0 --pretrigger 1000 --quiet 2>waiting-file.err
status=$?
[ "$status" -eq 1 ] || test_fail "while waiting for the trigger, to a file: status $status, not 1"
said waiting-file.err "$fault; bevor der Trigger kam; keine Datei geschrieben"
[ "$(cat waiting-file.vcd)" = old ] || test_fail "the old file was replaced by a capture that never began"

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
  "port absent|FAKE_PARPORT_ABSENT=1|Druckerport /dev/parport0 lässt sich nicht öffnen: nicht vorhanden; Eingang ist der Signalgenerator|Signalgenerator"
  "port refused|FAKE_PARPORT_CLAIM_ERRNO=ENXIO|Druckerport /dev/parport0 lässt sich nicht belegen: Gerät oder Adresse nicht vorhanden; Eingang ist der Signalgenerator|Signalgenerator"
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
said named.err "Druckerport /dev/parport0 lässt sich nicht belegen: Gerät oder Adresse nicht vorhanden"
[ ! -e named.vcd ] || test_fail "--port with the port refused wrote a dump"

leftover=$(find . -name '.*' -type f | head -1)
[ -z "$leftover" ] || test_fail "a temporary file was left: $leftover"
echo "PASS: a failing port ends each capture at its last good read, a file kept, and says so; an unnamed source is named"
