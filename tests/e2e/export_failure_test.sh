#!/usr/bin/env bash
# F12 and Print Screen past the file size limit (prlimit, which fails every write past it for root
# as well, as a full disk would), in a real window: nothing is written and nothing left behind,
# the window's title says in German which file was not written and why, stderr says the same,
# and the program runs on (a START redraws the traces, QUIT ends with status 0).
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: export_failure_test.sh LPTANALYZER_BINARY}")
command -v prlimit >/dev/null 2>&1 || test_skip "no prlimit (util-linux)"

work=$(e2e_workdir)
title_is() { [ "$(e2e_title)" = "$1" ]; }
# "lptanalyzer – lpt-YYYYMMDD-HHMMSS.EXT nicht geschrieben: Grenze der Dateigröße erreicht (…)"
failure_title() {  # EXT
  local limit="nicht geschrieben: Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)"
  [[ "$(e2e_title)" =~ ^lptanalyzer\ –\ lpt-[0-9]{8}-[0-9]{6}\.$1\ (.*)$ ]] && [ "${BASH_REMATCH[1]}" = "$limit" ]
}

E2E_LAUNCH=(prlimit --fsize=1024 --)
e2e_start "$binary"
e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"

e2e_key F12
e2e_wait_until 5 failure_title vcd || test_fail "after F12 the title is '$(e2e_title)'"
vcd_title=$(e2e_title)
e2e_key Print
e2e_wait_until 5 failure_title png || test_fail "after Print Screen the title is '$(e2e_title)'"
png_title=$(e2e_title)

# The program runs on: a START redraws the traces.
before=$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)
e2e_press START
e2e_wait_region_change 0 19 640 391 "$before" 5

e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"
left=$(ls -A "$work")
[ -z "$left" ] || test_fail "the directory holds: $left"
expected_stderr=$(joined_lines "$(e2e_realtime_line)" "lptanalyzer: ${vcd_title#lptanalyzer – }" \
  "lptanalyzer: ${png_title#lptanalyzer – }")
[ "$(e2e_stderr)" = "$expected_stderr" ] || test_fail "stderr: '$(e2e_stderr)', expected '$expected_stderr'"
echo "ok"
