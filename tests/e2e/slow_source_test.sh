#!/usr/bin/env bash
# The generator at a slow pace in a real window: at 1 s a read one capture would take 18 hours,
# at 5 ms 5.4 minutes. The screen comes first, with the capture's progress on row 29 from column
# 64 ("    3 von 64896"); ESC leaves the capture (the window's title says how far it came) and the
# main loop takes over; START and TRIGG at that pace are left the same way; a click on QUIT during
# a capture ends the program, and so do closing the window and one SIGTERM.
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: slow_source_test.sh LPTANALYZER_BINARY}")
unifont=${LPT_UNIFONT_HEX:-/usr/share/unifont/unifont.hex}
reader="$(dirname "$0")/../fake_parport/screen_text.py"
[ -r "$unifont" ] || test_skip "no Unifont glyphs at $unifont"
test_need python3

light_red='#FF5555'  # 12: the panel and the readouts

# row_text ROW: the text the cells of that row show in light red.
row_text() {
  e2e_screenshot "$E2E_SHOT"
  e2e_cell_patterns "$E2E_SHOT" $((($1 - 1) * 16)) 16 "$light_red" | python3 "$reader" "$unifont" 0 --read
}
progress() { row_text 29 | cut -c 64-78; }
shows_progress() { [[ $(progress) =~ ^\ *[0-9]+\ von\ 64896$ ]]; }
no_progress() { ! shows_progress; }
readouts_shown() { [[ $(row_text 27 | cut -c 65-71) == "R 1 S 0" ]]; }
capture_left() {
  [[ $(e2e_title) =~ ^lptanalyzer\ –\ Aufnahme\ abgebrochen\ nach\ [0-9.]+\ von\ 64\.896\ Abtastwerten,\ nicht\ übernommen$ ]]
}
samples_shown() { progress | awk '{ print $1 }'; }
title_plain() { [ "$(e2e_title)" = lptanalyzer ]; }

# --- 1 s a read: the screen first, the progress counting; ESC leaves the capture ------------------
e2e_start "$binary" LPTANALYZER_PORT=sim:1s
e2e_wait_until 10 e2e_panel_drawn || test_fail "sim:1s: no screen while the first capture runs"
e2e_wait_until 10 shows_progress || test_fail "sim:1s: no progress on row 29: '$(progress)'"
first=$(samples_shown)
sleep 2.5
later=$(samples_shown)
[ "$later" -ge $((first + 2)) ] || test_fail "sim:1s: the progress went from $first to $later in 2.5 s"
e2e_key Escape
e2e_wait_until 10 capture_left || test_fail "sim:1s: after ESC the title reads '$(e2e_title)'"
e2e_wait_until 10 readouts_shown || test_fail "sim:1s: no main loop after ESC: row 27 '$(row_text 27)'"
e2e_alive || test_fail "sim:1s: ESC during the capture ended the program"

# START at that pace shows its progress and is left by ESC; the window goes on.
leave_by_escape() {  # WHAT (the title's notice of before has gone: this one's is new)
  e2e_wait_until 30 shows_progress || test_fail "$1: no progress: '$(progress)'"
  e2e_key Escape
  e2e_wait_until 10 no_progress || test_fail "$1: ESC did not leave the capture"
  e2e_wait_until 10 capture_left || test_fail "$1: after ESC the title reads '$(e2e_title)'"
  e2e_alive || test_fail "$1: ESC ended the program"
}
e2e_wait_until 10 title_plain || test_fail "the notice stays in the title: '$(e2e_title)'"
e2e_press START
leave_by_escape "START at sim:1s"

# QUIT during a capture ends the program.
e2e_press START
e2e_wait_until 30 shows_progress || test_fail "START at sim:1s: no progress before QUIT"
e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "QUIT during a capture at sim:1s: exit status $E2E_STATUS"

# --- 5 ms a read: TRIGG waits for its edge and captures; ESC leaves that capture --------------
# (At 1 s a read every read falls on the same point of the generator's 100 ms period, so an edge
# could be never seen: that is the signal as read at that pace.)
e2e_start "$binary" LPTANALYZER_PORT=sim:5ms
leave_by_escape "the first capture at sim:5ms"
e2e_wait_until 10 readouts_shown || test_fail "sim:5ms: no main loop after ESC: row 27 '$(row_text 27)'"
e2e_wait_until 10 title_plain || test_fail "the notice stays in the title: '$(e2e_title)'"
e2e_press TRIGG
leave_by_escape "TRIGG at sim:5ms"
e2e_key Escape
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "ESC in the main loop at sim:5ms: exit status $E2E_STATUS"

# --- closing the window, one SIGTERM: during the first capture, at either pace -----------------
for pace in sim:1s sim:5ms; do
  e2e_start "$binary" LPTANALYZER_PORT=$pace
  e2e_wait_until 10 shows_progress || test_fail "$pace: no progress before the window was closed"
  e2e_close_window
  e2e_wait_exit 10
  [ "$E2E_STATUS" -eq 0 ] || test_fail "$pace: exit status $E2E_STATUS after the window was closed"

  e2e_start "$binary" LPTANALYZER_PORT=$pace
  e2e_wait_until 10 shows_progress || test_fail "$pace: no progress before SIGTERM"
  kill -TERM "$E2E_PID"
  e2e_wait_exit 10
  [ "$E2E_STATUS" -eq 143 ] || test_fail "$pace: exit status $E2E_STATUS after one SIGTERM, expected 143"
done
echo "PASS"
