#!/usr/bin/env bash
# The command line of the real binary where it is wrong or cannot be obeyed: each row's status and
# the first line on stderr, at once (no capture runs first, so each row ends within moments).
set -u
# shellcheck source=capture_lib.sh
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"

# check STATUS MESSAGE ARG...: the program with these arguments ends with STATUS and prints
# "lptanalyzer: MESSAGE" first on stderr, within 10 s.
check() {
  local expected=$1 message=$2 status first
  shift 2
  LPTANALYZER_PORT=sim timeout 10 "$BINARY" "$@" >out 2>err
  status=$?
  first=$(head -n 1 err)
  [ "$status" -eq "$expected" ] || test_fail "$*: status $status, not $expected ($first)"
  [ "$first" = "lptanalyzer: $message" ] || test_fail "$*: said '$first', not 'lptanalyzer: $message'"
}

# An output that cannot be written is found before the capture.
check 2 "--capture: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)" --capture "" --time 3s
check 1 "nodir/x.vcd: kann nicht geschrieben werden: Verzeichnis nicht gefunden" --capture nodir/x.vcd --time 3s
[ -z "$(ls -A)" ] || [ "$(ls -A)" = "$(printf 'err\nout')" ] || test_fail "files were left: $(ls -A)"

# --port as the rest of the command line: judged before anything is opened (LPTANALYZER_PORT, set
# in the environment, is not the command line: its wrong value is a start that fails, status 1).
check 2 '--port: „foo“ ist keine Eingabequelle (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, /dev/parportN, io:0xADRESSE)' \
  --capture x.vcd --port foo
LPTANALYZER_PORT=foo "$BINARY" --capture x.vcd 2>env.err
status=$?
[ "$status" -eq 1 ] || test_fail "LPTANALYZER_PORT=foo: status $status, not 1"
grep -qxF 'lptanalyzer: Unbekannte Eingabequelle LPTANALYZER_PORT="foo" (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, /dev/parportN, io:0xADRESSE)' env.err ||
  test_fail "LPTANALYZER_PORT=foo said: $(cat env.err)"

# io: at a port's control register is no port: the message names its base (no root needed to be
# told; the rights to port I/O are asked for only once a setting names a port).
control='37Ah ist das Steuerregister des Druckerports mit der Basis 378h; io: nimmt die Basis (io:0x378) oder'
control+=' das Statusregister (io:0x379)'
check 2 '--port: „io:0x37a“: '"$control" --capture x.vcd --port io:0x37a
LPTANALYZER_PORT=io:0x37a "$BINARY" --capture x.vcd 2>env.err
status=$?
[ "$status" -eq 1 ] || test_fail "LPTANALYZER_PORT=io:0x37a: status $status, not 1"
[ "$(cat env.err)" = "lptanalyzer: LPTANALYZER_PORT=\"io:0x37a\": $control" ] ||
  test_fail "LPTANALYZER_PORT=io:0x37a said: $(cat env.err)"

# Messages that say the limit.
check 2 '--port: „sim:2s“: der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)' \
  --capture x.vcd --port sim:2s
LPTANALYZER_PORT=sim:2s "$BINARY" --capture x.vcd 2>env.err
[ "$(cat env.err)" = 'lptanalyzer: LPTANALYZER_PORT="sim:2s": der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)' ] ||
  test_fail "LPTANALYZER_PORT=sim:2s said: $(cat env.err)"
check 2 '--time: „527040min“ ist zu lang (höchstens 100 Tage: 144000min)' --capture x.vcd --time 527040min
check 2 "--timeout gehört zu --capture (lptanalyzer --capture AUSGABE --timeout …)" --timeout 5s --capture x.vcd
check 2 "--period gehört zu --vcd (lptanalyzer --vcd AUFZEICHNUNG --period …)" --period 1us --vcd x.log
[ ! -e x.vcd ] || test_fail "x.vcd was written"

# --vcd's period once, in one form; a recording shorter than its length field is converted with a word.
printf '\xfd\x00\x10\x00\x00\xe8\xfd' >header.log
check 2 "--period und --period-us schließen einander aus" --vcd header.log --period 1us --period-us 3
check 2 "--period ist zweimal angegeben" --vcd header.log --period 1us --period 2us
check 0 "header.log: kürzer als sein Kopf angibt, 7 von 65.007 Bytes; die fehlenden Abtastwerte sind 0" --vcd header.log
# shellcheck disable=SC2016  # $dumpvars is the dump's keyword
grep -q '^\$dumpvars$' header.vcd || test_fail "the short recording was not converted"
[ "$(cat out)" = "header.vcd geschrieben: 64.896 Abtastwerte, 2 µs je Abtastwert" ] || test_fail "--vcd said: $(cat out)"
echo "PASS: every wrong command line named at once"
