#!/usr/bin/env bash
# Choosing the port at start, end to end, with the fake /dev/parport0 preloaded into the real
# binary: a port that is named (in LPTANALYZER_PORT or with --port) but cannot be had ends the
# start with a German message naming it and the reason, status 1, before any window is needed;
# --port chooses the window's source over LPTANALYZER_PORT; with LPTANALYZER_PORT unset the
# program takes /dev/parport0 when it can be claimed and else the signal generator, and the title
# says which; a port that fails while the program runs stops the capture, keeps the image and
# says so in the title; a port that never delivered a capture leaves F12 nothing to export. Each
# row also checks what the port saw (the fake's log).
#
#   bash ppdev_faults_test.sh LPTANALYZER_BINARY LIBFAKE_PARPORT
set -u
# shellcheck source=ppdev_lib.sh
. "$(dirname "$0")/ppdev_lib.sh"
ppdev_setup "$@"
light_red='#FF5555'  # 12: the readouts
# Row 28 of the readouts, from column 65: the marker time and the "*", and no value after it.
live_state_is_none() { [ "$(ppdev_read_row 28 "$light_red" | cut -c 65-80)" = "Ma: 0  *        " ]; }

# --- a named port that cannot be had: the start ends ------------------------------------------
# (A port that another device holds: ppdev_taken_test.sh.) The driver refuses a claim with ENXIO
# where the port will not take the device (an exclusive one holds it).
# what | the fake's settings | the message on stderr | what the port saw
refused_rows=(
  "claim refused|FAKE_PARPORT_CLAIM_ERRNO=ENXIO|lptanalyzer: Druckerport /dev/parport0 lässt sich nicht belegen: Gerät oder Adresse nicht vorhanden|open claim-refused close"
  "claim not permitted|FAKE_PARPORT_CLAIM_ERRNO=EACCES|lptanalyzer: Druckerport /dev/parport0 lässt sich nicht belegen: Zugriff verweigert|open claim-refused close"
  "device absent|FAKE_PARPORT_ABSENT=1|lptanalyzer: Druckerport /dev/parport0 lässt sich nicht öffnen: nicht vorhanden|open-refused"
)
work=$E2E_DIR/refused
mkdir -p "$work"
for row in "${refused_rows[@]}"; do
  IFS='|' read -r what fake message expected_events <<<"$row"
  rm -f "$PPDEV_LOG"
  # No display at all: the dummy video driver, asked for by name, is accepted by the program.
  # shellcheck disable=SC2086  # $fake: the row's settings, one word each
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "${PPDEV_SETTINGS[@]}" $fake timeout 20 "$PPDEV_BINARY" >"$work/stdout" 2>"$work/stderr")
  status=$?
  [ "$status" -ne 124 ] || test_fail "$what: the program did not end within 20 s"
  [ "$status" -eq 1 ] || test_fail "$what: exit status $status, expected 1; stderr: $(cat "$work/stderr")"
  [ "$(cat "$work/stderr")" = "$message" ] ||
    test_fail "$what: stderr '$(cat "$work/stderr")', expected '$message'"
  [ ! -s "$work/stdout" ] || test_fail "$what: unexpected output: $(cat "$work/stdout")"
  events=$(ppdev_port_events)
  [ "$events" = "$expected_events" ] || test_fail "$what: the port saw '$events', expected '$expected_events'"
done

# --port names the window's source as it names a capture's, over LPTANALYZER_PORT: a port that
# cannot be had ends the start, one that can is the window's input.
rm -f "$PPDEV_LOG"
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "${PPDEV_PRELOAD[@]}" LPTANALYZER_PORT=sim FAKE_PARPORT_ABSENT=1 timeout 20 "$PPDEV_BINARY" --port /dev/parport0 \
  >"$work/stdout" 2>"$work/stderr")
status=$?
[ "$status" -eq 1 ] || test_fail "--port of an absent port: exit status $status, expected 1; stderr: $(cat "$work/stderr")"
[ "$(cat "$work/stderr")" = "lptanalyzer: Druckerport /dev/parport0 lässt sich nicht öffnen: nicht vorhanden" ] ||
  test_fail "--port of an absent port: stderr '$(cat "$work/stderr")'"
rm -f "$PPDEV_LOG"
E2E_ARGS=(--port /dev/parport0)
e2e_start "$PPDEV_BINARY" "${PPDEV_PRELOAD[@]}" LPTANALYZER_PORT=sim
e2e_wait_until 10 e2e_panel_drawn || test_fail "--port: the first redraw did not come"
ppdev_title_is "Logikanalysator  4 Kanäle  Druckerport /dev/parport0"
e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "--port: exit status $E2E_STATUS after QUIT"
[ "$(ppdev_port_events)" = "open claim release close" ] || test_fail "--port: the port saw '$(ppdev_port_events)'"
[ "$(e2e_stderr)" = "$(e2e_realtime_line)" ] || test_fail "--port: stderr '$(e2e_stderr)'"
ppdev_stop_display
E2E_ARGS=()

# --- LPTANALYZER_PORT unset: the port when it can be had, else the generator --------------------
# The terminal gets one line that names the generator and why the port was passed over.
# what | the fake's settings | the source the title names | what the port saw | the line on stderr
fallback_rows=(
  "port there||Druckerport /dev/parport0|open claim release close|"
  "port absent|FAKE_PARPORT_ABSENT=1|Signalgenerator|open-refused|lptanalyzer: Druckerport /dev/parport0 lässt sich nicht öffnen: nicht vorhanden; Eingang ist der Signalgenerator"
  "claim refused|FAKE_PARPORT_CLAIM_ERRNO=ENXIO|Signalgenerator|open claim-refused close|lptanalyzer: Druckerport /dev/parport0 lässt sich nicht belegen: Gerät oder Adresse nicht vorhanden; Eingang ist der Signalgenerator"
  "port held|FAKE_PARPORT_HOLDER=ppdev0|Signalgenerator||lptanalyzer: Druckerport /dev/parport0 ist belegt: ein anderes Programm hält ihn (ppdev0); Eingang ist der Signalgenerator"
)
for row in "${fallback_rows[@]}"; do
  IFS='|' read -r what fake source expected_events line <<<"$row"
  rm -f "$PPDEV_LOG"
  # e2e_start puts LPTANALYZER_PORT=sim before the settings it is given; a nested env takes it away.
  # shellcheck disable=SC2086
  e2e_start "$PPDEV_BINARY" env -u LPTANALYZER_PORT "${PPDEV_PRELOAD[@]}" $fake
  e2e_wait_until 10 e2e_panel_drawn || test_fail "$what: the first redraw did not come"
  ppdev_title_is "Logikanalysator  4 Kanäle  $source"
  e2e_press QUIT
  e2e_wait_exit 10
  [ "$E2E_STATUS" -eq 0 ] || test_fail "$what: exit status $E2E_STATUS after QUIT"
  events=$(ppdev_port_events)
  [ "$events" = "$expected_events" ] || test_fail "$what: the port saw '$events', expected '$expected_events'"
  said=$(joined_lines "$line" "$(e2e_realtime_line)")
  [ "$(e2e_stderr)" = "$said" ] || test_fail "$what: stderr '$(e2e_stderr)', expected '$said'"
  ppdev_stop_display
done
# --- a port that fails while the program runs: the capture stops, the image stays ------------
# The first capture (64,896 reads) and a few live readouts work; the reads of START fail. The
# screen keeps the traces it had and the title says what failed, the live readout shows no value
# beside its "*" (not the 240 of the failed reads' 0xFF); QUIT still ends with status 0.
# what | the fake's settings | the title after START | what the port saw (a pattern)
failing_rows=(
  "read fails|FAKE_PARPORT_FAIL_AFTER=65100|Lesefehler Druckerport /dev/parport0: Ein-/Ausgabefehler|^open claim (read-failed )+release close$"
  "device vanishes|FAKE_PARPORT_VANISH_AFTER=65100|Lesefehler Druckerport /dev/parport0: Gerät nicht vorhanden|^open claim vanish close$"
)
for row in "${failing_rows[@]}"; do
  IFS='|' read -r what fake title expected_events <<<"$row"
  rm -f "$PPDEV_LOG"
  # shellcheck disable=SC2086
  e2e_start "$PPDEV_BINARY" "${PPDEV_SETTINGS[@]}" $fake
  e2e_wait_until 10 e2e_panel_drawn || test_fail "$what: the first redraw did not come"
  # The pointer, which the window draws over the traces, out of the way first.
  e2e_move 600 460
  sleep 0.3
  e2e_screenshot "$E2E_SHOT"
  traces=$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)
  before=$(e2e_region_sum "$E2E_SHOT" 0 0 640 16)
  e2e_press START
  e2e_wait_region_change 0 0 640 16 "$before"
  ppdev_title_is "$title"
  [ "$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)" = "$traces" ] ||
    test_fail "$what: the traces changed though the capture failed"
  e2e_wait_until 5 live_state_is_none || test_fail "$what: row 28 reads '$(ppdev_read_row 28 "$light_red")'"
  e2e_press QUIT
  e2e_wait_exit 10
  [ "$E2E_STATUS" -eq 0 ] || test_fail "$what: exit status $E2E_STATUS after QUIT"
  events=$(ppdev_port_events)
  [[ $events =~ $expected_events ]] || test_fail "$what: the port saw '$events', expected '$expected_events'"
  ppdev_stop_display
done

# --- a port that never delivered a capture: F12 exports nothing ---------------------------------
# Every read fails, the start-up capture too: the image is the zero fill of start-up, which no dump
# may call "as read". The window's title says why nothing was written.
rm -f "$PPDEV_LOG"
e2e_start "$PPDEV_BINARY" "${PPDEV_SETTINGS[@]}" FAKE_PARPORT_FAIL_AFTER=0
e2e_wait_until 10 e2e_panel_drawn || test_fail "never read: the first redraw did not come"
ppdev_title_is "Lesefehler Druckerport /dev/parport0: Ein-/Ausgabefehler"
e2e_wait_until 5 live_state_is_none || test_fail "never read: row 28 reads '$(ppdev_read_row 28 "$light_red")'"
e2e_key F12
nothing_written() { [[ $(e2e_title) == "lptanalyzer – lpt-"*".vcd nicht geschrieben: noch keine Aufnahme in diesem Lauf (START, TRIGG oder LOAD)" ]]; }
e2e_wait_until 5 nothing_written || test_fail "never read: after F12 the title reads '$(e2e_title)'"
[ -z "$(cd "$E2E_DIR/work" && ls lpt-*.vcd 2>/dev/null)" ] || test_fail "never read: F12 wrote $(cd "$E2E_DIR/work" && ls lpt-*.vcd)"
e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "never read: exit status $E2E_STATUS after QUIT"
ppdev_stop_display
echo "ok"
