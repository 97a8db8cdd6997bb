#!/usr/bin/env bash
# Closing the window ends the program normally: exit status 0, nothing printed on stdout.
set -u
source "$(dirname "$0")/lib.sh"

e2e_start "$1"
e2e_close_window
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after the window was closed"
[ -z "$(e2e_stdout)" ] || test_fail "unexpected output: $(e2e_stdout)"
echo "PASS"
