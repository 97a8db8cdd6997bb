#!/usr/bin/env bash
# The X server goes away under the running window: the program says so in its own German words
# (not Xlib's English line) and ends with status 1.
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: display_lost_test.sh LPTANALYZER_BINARY}")

e2e_start "$binary"
e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"
display=$DISPLAY
kill "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2>/dev/null
E2E_XVFB_PID=""
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 1 ] || test_fail "exit status $E2E_STATUS after the X server went away, expected 1"
expected=$(joined_lines "$(e2e_realtime_line)" "lptanalyzer: Bildschirm $display antwortet nicht mehr")
[ "$(e2e_stderr)" = "$expected" ] || test_fail "stderr '$(e2e_stderr)', expected '$expected'"
echo "ok"
