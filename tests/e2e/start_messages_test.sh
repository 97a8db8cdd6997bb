#!/usr/bin/env bash
# What the program says on the terminal at the start, and that it says nothing else: a display
# that is set but does not answer is named; no display at all is told as such; a LPTANALYZER_SCALE
# that cannot be used gets one line and the default scale; the libraries' own complaints (no
# XDG_RUNTIME_DIR, no sound card at the beep after a calibration) stay off the terminal.
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: start_messages_test.sh LPTANALYZER_BINARY}")

scale=2  # of the windows below
# A display number no server holds.
dead=""
for n in $(seq 99 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then dead=":$n"; break; fi
done
[ -n "$dead" ] || test_skip "no free display number"

# run_without_window WHAT EXPECTED_STDERR ENV...: the program without a window: status 1, nothing
# on stdout, exactly EXPECTED_STDERR on stderr.
run_without_window() {
  local what=$1 expected=$2 status=0
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER -u LPTANALYZER_DEBUG "$@" \
    LPTANALYZER_PORT=sim "$binary" >"$E2E_DIR/stdout" 2>"$E2E_DIR/stderr" || status=$?
  [ "$status" -eq 1 ] || test_fail "$what: exit status $status, expected 1"
  [ -z "$(e2e_stdout)" ] || test_fail "$what: stdout '$(e2e_stdout)'"
  [ "$(e2e_stderr)" = "$expected" ] || test_fail "$what: stderr '$(e2e_stderr)', expected '$expected'"
}

run_without_window "a dead display" \
  "lptanalyzer: Das Fenster lässt sich nicht öffnen: Bildschirm $dead antwortet nicht" DISPLAY="$dead"
run_without_window "no display" \
  "lptanalyzer: Das Fenster lässt sich nicht öffnen: kein Bildschirm (DISPLAY oder WAYLAND_DISPLAY fehlt)"
run_without_window "two dead displays" \
  "lptanalyzer: Das Fenster lässt sich nicht öffnen: Bildschirm $dead und lpt-none antworten nicht" \
  DISPLAY="$dead" WAYLAND_DISPLAY=lpt-none
# With LPTANALYZER_DEBUG the libraries may speak: the program's own line still ends the output.
status=0
env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY="$dead" LPTANALYZER_DEBUG=1 LPTANALYZER_PORT=sim "$binary" \
  >/dev/null 2>"$E2E_DIR/stderr" || status=$?
[ "$status" -eq 1 ] || test_fail "LPTANALYZER_DEBUG: exit status $status"
[ "$(tail -n 1 "$E2E_DIR/stderr")" = "lptanalyzer: Das Fenster lässt sich nicht öffnen: Bildschirm $dead antwortet nicht" ] ||
  test_fail "LPTANALYZER_DEBUG: stderr '$(e2e_stderr)'"

# In a window, on a desktop where the default scale is 2 (1280 x 960), no XDG_RUNTIME_DIR and no
# sound card (SDL chooses its audio driver itself; ALSA's card does not exist).
E2E_SCREEN=1600x1200x24
quiet_env=(XDG_RUNTIME_DIR= SDL_AUDIODRIVER= ALSA_CARD=lptanalyzer_no_such_card)
for value in abc 0 -1 9; do
  e2e_start "$binary" "${quiet_env[@]}" LPTANALYZER_SCALE="$value"
  e2e_wait_until 10 e2e_panel_drawn "$scale" || test_fail "LPTANALYZER_SCALE=$value: the first redraw did not come"
  size=$(xdotool getwindowgeometry "$E2E_WINDOW" | sed -n 's/ *Geometry: //p')
  [ "$size" = 1280x960 ] || test_fail "LPTANALYZER_SCALE=$value: the window is $size, expected the default 1280x960"
  # ESC ends it: the close request has its own test (window_close_test), and here, four starts in
  # a row on a large screen, SDL now and then answered it with an X error (BadWindow on
  # X_SendEvent) and status 1.
  e2e_key Escape
  e2e_wait_exit 10
  [ "$E2E_STATUS" -eq 0 ] || test_fail "LPTANALYZER_SCALE=$value: exit status $E2E_STATUS"
  # shellcheck disable=SC1111  # „…“: the German quotation marks of the program's message
  expected=$(joined_lines "lptanalyzer: LPTANALYZER_SCALE=„${value}“ ist keine ganze Zahl von 1 bis 4; es gilt die Vorgabe" \
    "$(e2e_realtime_line)")
  [ "$(e2e_stderr)" = "$expected" ] || test_fail "LPTANALYZER_SCALE=$value: stderr '$(e2e_stderr)', expected '$expected'"
done

# A calibration (30 s) ends with a beep, which finds no sound card: nothing on the terminal.
e2e_start "$binary" "${quiet_env[@]}" LPTANALYZER_SCALE=  # empty: the default, without a word
e2e_wait_until 10 e2e_panel_drawn "$scale" || test_fail "the first redraw did not come"
e2e_press EICH. "$scale"
sleep 36  # 30 s counted, the beep, two seconds' pause, the redraw
e2e_alive || test_fail "the program ended during the calibration"
e2e_press QUIT "$scale"
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after the calibration and QUIT"
[ "$(e2e_stderr)" = "$(e2e_realtime_line)" ] || test_fail "stderr after the calibration's beep: '$(e2e_stderr)'"
[ -z "$(e2e_stdout)" ] || test_fail "stdout: '$(e2e_stdout)'"
echo "ok"
