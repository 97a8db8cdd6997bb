#!/usr/bin/env bash
# The command line of the real binary where it is wrong or cannot be obeyed: each row's status and
# the first line on stderr, at once (no capture runs first, so each row ends within moments).
set -u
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
  [ "$status" -eq "$expected" ] || capture_fail "$*: status $status, not $expected ($first)"
  [ "$first" = "lptanalyzer: $message" ] || capture_fail "$*: said '$first', not 'lptanalyzer: $message'"
}

# An output that cannot be written is found before the capture.
check 2 "--capture: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)" --capture "" --time 3s
check 1 "nodir/x.vcd: kann nicht geschrieben werden: Verzeichnis nicht gefunden" --capture nodir/x.vcd --time 3s
[ -z "$(ls -A)" ] || [ "$(ls -A)" = "$(printf 'err\nout')" ] || capture_fail "files were left: $(ls -A)"
echo "PASS: every wrong command line named at once"
