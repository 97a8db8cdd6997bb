#!/usr/bin/env bash
# SIGTERM while SAVE flushes its file, in a real window: the save in progress completes (the file
# is the whole new recording), no temporary file is left, and the program ends with status 143
# (128 + 15). Then SIGTERM and a second signal, SIGHUP, during that flush: the second waits until
# the file has its name and then ends the program by its ordinary action (129); the new recording
# is never left under the hidden temporary name alone. Then SIGQUIT (Ctrl-\), which ends the window
# like the other three, and signals that end a process by their ordinary action at once (SIGUSR1,
# SIGALRM), each during the flush of SAVE or of F12's dump: the file completes and has its name, no
# temporary file is left, the status is 128 + n. The flush is slowed down by strace's fault
# injection: every fsync waits 2 s before it runs, so the signals surely fall into it.
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: stop_signal_test.sh LPTANALYZER_BINARY}")
e2e_need_strace

light_red='#FF5555'
work=$(e2e_workdir)
prompt_shown() {  # LAST: the prompt row 15 shows text from column 6 and nothing after column LAST
  e2e_screenshot "$E2E_SHOT"
  [ "$(e2e_count_colour "$E2E_SHOT" 40 224 8 16 "$light_red")" -gt 0 ] &&
    [ "$(e2e_count_colour "$E2E_SHOT" $(($1 * 8)) 224 $((640 - $1 * 8)) 16 "$light_red")" -eq 0 ]
}
# SAVE through the dialogue, up to the Enter after the note (the write begins).
start_save() {  # NAME NOTE
  e2e_press SAVE
  e2e_wait_until 10 prompt_shown 27 || test_fail "no prompt for the name after SAVE"
  e2e_type "$1"
  e2e_key Return
  e2e_wait_until 10 prompt_shown 22 || test_fail "no prompt for the note"
  e2e_type "$2"
  e2e_key Return
}
note_of() { tail -c +9 "$1" | head -c "${#2}"; }  # FILE NOTE: the note's bytes (after the blank)
temporary_written() {  # the hidden temporary file holds the whole recording: its flush is next
  local f
  for f in "$work"/.probe.log.*; do
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -eq 65008 ] && return 0
  done
  return 1
}
whole_recording() {  # FILE
  [ "$(stat -c %s "$1")" -eq 65008 ] && [ "$(od -An -tx1 -N1 "$1" | tr -d ' ')" = fd ] &&
    [ "$(od -An -tx1 -j 65007 -N1 "$1" | tr -d ' ')" = 1a ]
}

E2E_LAUNCH=(strace -f -qq -o "$E2E_DIR/strace.log" -e trace=fsync -e inject=fsync:delay_enter=2000000)
# LeakSanitizer cannot work under a tracer (sanitizer builds): the leak check is left to the
# other tests.
no_leak_check="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
e2e_start "$binary" "$no_leak_check"
e2e_wait_until 20 e2e_panel_drawn || test_fail "the first redraw did not come"

# The old recording, saved in peace (its flushes take their 2 s each).
before=$(e2e_region_sum "$E2E_SHOT" 0 0 640 30)
start_save probe "alte Aufnahme"
e2e_wait_region_change 0 0 640 30 "$before" 20
whole_recording "$work/probe.log" || test_fail "the first SAVE left no whole recording"
[ "$(note_of "$work/probe.log" "alte Aufnahme")" = "alte Aufnahme" ] || test_fail "the first note is not in probe.log"

# The second SAVE of the same name; SIGTERM while its temporary file waits for the flush.
start_save probe "neue Aufnahme"
e2e_wait_until 10 temporary_written || test_fail "no temporary file of the second SAVE: $(ls -A "$work")"
pid=$(e2e_program_pid)
[ -n "$pid" ] || test_fail "no program process under strace"
kill -TERM "$pid"
e2e_wait_exit 20
[ "$E2E_STATUS" -eq 143 ] || test_fail "exit status $E2E_STATUS after SIGTERM, expected 143"

left=$(ls -A "$work")
[ "$left" = probe.log ] || test_fail "the directory holds: $left"
whole_recording "$work/probe.log" || test_fail "probe.log is no whole recording after SIGTERM"
[ "$(note_of "$work/probe.log" "neue Aufnahme")" = "neue Aufnahme" ] ||
  test_fail "the save in progress did not complete: probe.log holds '$(tail -c +9 "$work/probe.log" | head -c 13)'"

# Once more, and a second signal half a second into the flush.
e2e_start "$binary" "$no_leak_check"
e2e_wait_until 20 e2e_panel_drawn || test_fail "the first redraw did not come after the restart"
start_save probe "dritte Aufnahme"
e2e_wait_until 10 temporary_written || test_fail "no temporary file of the third SAVE: $(ls -A "$work")"
pid=$(e2e_program_pid)
[ -n "$pid" ] || test_fail "no program process under strace"
kill -TERM "$pid"
sleep 0.5
kill -HUP "$pid"
e2e_wait_exit 20
[ "$E2E_STATUS" -eq 129 ] || test_fail "exit status $E2E_STATUS after SIGTERM and SIGHUP, expected 129"
left=$(ls -A "$work")
[ "$left" = probe.log ] || test_fail "after two signals the directory holds: $left"
whole_recording "$work/probe.log" || test_fail "probe.log is no whole recording after two signals"
[ "$(note_of "$work/probe.log" "dritte Aufnahme")" = "dritte Aufnahme" ] ||
  test_fail "the save flushed at the second signal was lost: probe.log holds '$(tail -c +9 "$work/probe.log" | head -c 15)'"
# SIGNAL ACTION: a fresh window, SAVE (of NAME) or F12, the signal while its file is flushed.
exported_temporary() {  # F12's dump written to its temporary file (in one write): its flush is next
  local f
  for f in "$work"/.lpt-*.vcd.*; do
    [ -s "$f" ] && exported_size=$(stat -c %s "$f") && return 0
  done
  return 1
}
saved_temporary() {  # NAME: SAVE's recording written to its temporary file
  local f
  for f in "$work/.$1.log".*; do [ -f "$f" ] && [ "$(stat -c %s "$f")" -eq 65008 ] && return 0; done
  return 1
}
exported_size=0
signal_cases=("QUIT SAVE" "USR1 SAVE" "ALRM F12" "QUIT F12")
for case in "${signal_cases[@]}"; do
  read -r signal action <<<"$case"
  name=${signal,,}
  rm -f "$work"/lpt-*.vcd
  e2e_start "$binary" "$no_leak_check"
  e2e_wait_until 20 e2e_panel_drawn || test_fail "$case: the first redraw did not come"
  if [ "$action" = SAVE ]; then
    start_save "$name" "$signal"
    e2e_wait_until 10 saved_temporary "$name" || test_fail "$case: no temporary file: $(ls -A "$work")"
  else
    e2e_key F12
    e2e_wait_until 10 exported_temporary || test_fail "$case: no temporary file: $(ls -A "$work")"
  fi
  pid=$(e2e_program_pid)
  [ -n "$pid" ] || test_fail "$case: no program process under strace"
  kill "-$signal" "$pid"
  e2e_wait_exit 20
  expected=$((128 + $(kill -l "$signal")))
  [ "$E2E_STATUS" -eq "$expected" ] || test_fail "$case: exit status $E2E_STATUS, expected $expected"
  hidden=$(find "$work" -name '.*' -type f)
  [ -z "$hidden" ] || test_fail "$case: a temporary file was left: $hidden"
  if [ "$action" = SAVE ]; then
    whole_recording "$work/$name.log" || test_fail "$case: $name.log is no whole recording: $(ls -A "$work")"
    [ "$(note_of "$work/$name.log" "$signal")" = "$signal" ] || test_fail "$case: the note is not in $name.log"
  else
    dumps=("$work"/lpt-*.vcd)
    { [ -f "${dumps[0]}" ] && [ "${#dumps[@]}" -eq 1 ]; } || test_fail "$case: F12's dump is not there: $(ls -A "$work")"
    { [ "$(stat -c %s "${dumps[0]}")" -eq "$exported_size" ] && vcd_read changes "${dumps[0]}" >/dev/null; } ||
      test_fail "$case: ${dumps[0]} is not the whole dump of $exported_size bytes"
  fi
done
echo "ok"
