#!/usr/bin/env bash
# The one signal policy on the command line, on the real binary:
# - SIGHUP, SIGTERM and SIGQUIT (Ctrl-\) end a capture as Ctrl-C does: a complete dump under its
#   name, no temporary file, status 0 with --continuous and 128 + n with a count;
# - every other signal that ends a process ends it at once by that signal (128 + n), and the
#   temporary file goes with it: no file, hidden or not, is left;
# - a second signal while the finished dump is flushed (strace holds every fsync for 2 s) waits
#   until the dump has its name, and then ends the process: the data is never left under the
#   hidden temporary name alone; so does a signal of those others, as the first;
# - a reader that goes away is a write error for --vcd as for --capture: its message and status 1,
#   not the death by SIGPIPE (141).
set -u
# shellcheck source=capture_lib.sh
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"

# temporary_file NAME: the hidden temporary file of NAME, or nothing.
temporary_file() { find . -maxdepth 1 -name ".$1.*" -type f | head -1; }
# complete_dump FILE: a header, at least one change after #0, and the closing comment of an
# interrupted capture at its end.
# shellcheck disable=SC2016  # $date and $end are the dump's keywords, not the shell's
complete_dump() {
  head -n 1 "$1" | grep -qx "\\\$date" && grep -q '^   interrupted: the capture was ended early after ' "$1" &&
    [ "$(tail -n 1 "$1")" = "\$end" ] && [ "$(grep -c '^#' "$1")" -gt 2 ]
}
# started NAME PID: waits until the capture writes NAME's temporary file (on a loaded machine the
# start alone can take a while).
started() {
  for _ in $(seq 100); do
    [ -n "$(temporary_file "$1")" ] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

for case in "HUP --continuous 0" "TERM --continuous 0" "QUIT --continuous 0" "HUP --samples=100M 129" \
  "TERM --samples=100M 143" "QUIT --samples=100M 131"; do
  read -r signal amount expected <<<"$case"
  name="${signal,,}${amount//[-=]/}.vcd"
  # A busy machine can keep a capture from its first sample for longer than the wait: then it
  # says so and writes nothing, and the case is tried again with a longer wait.
  for wait_s in 0.3 1 3; do
    LPTANALYZER_PORT=sim env --default-signal=INT,QUIT "$BINARY" --capture "$name" "$amount" --quiet 2>capture.err &
    pid=$!
    started "$name" "$pid" || test_fail "$case: the capture did not start"
    sleep "$wait_s"
    kill "-$signal" "$pid"
    wait "$pid"
    status=$?
    grep -qx 'lptanalyzer: abgebrochen vor dem ersten Abtastwert; keine Datei geschrieben' capture.err || break
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || test_fail "$case: status $status before the first sample"
  done
  [ "$status" -eq "$expected" ] || test_fail "$case: status $status, not $expected"
  complete_dump "$name" || test_fail "$case: no complete dump under $name"
  [ -z "$(temporary_file "$name")" ] || test_fail "$case: the temporary file was left: $(temporary_file "$name")"
done

# SIGQUIT's and SIGXCPU's ordinary action dumps core: none in the test's directory.
ulimit -c 0
for signal in USR1 USR2 ALRM VTALRM PROF IO PWR STKFLT XCPU RTMIN RTMIN+5 RTMAX; do
  name="${signal,,}.vcd"
  name=${name//+/-}
  LPTANALYZER_PORT=sim "$BINARY" --capture "$name" --continuous --quiet &
  pid=$!
  started "$name" "$pid" || test_fail "$signal: the capture did not start"
  kill "-$signal" "$pid"
  wait "$pid"
  status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || test_fail "SIG$signal: status $status, not $expected"
  left=$(find . -maxdepth 1 -name "*$name*")
  [ -z "$left" ] || test_fail "SIG$signal left: $left"
done

if command -v strace >/dev/null 2>&1 && strace -qq -e trace=none true 2>/dev/null; then
  # TERM ends the capture; HUP comes while its dump is flushed. LeakSanitizer cannot work under a
  # tracer (sanitizer builds).
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" LPTANALYZER_PORT=sim \
    strace -f -qq -o strace.log -e trace=fsync,rename -e inject=fsync:delay_enter=2000000 \
    "$BINARY" --capture flushed.vcd --continuous --quiet &
  tracer=$!
  pid=
  for _ in $(seq 100); do
    pid=$(pgrep -P "$tracer" -x lptanalyzer | head -n 1)
    [ -n "$pid" ] && started flushed.vcd "$pid" && break
    sleep 0.1
  done
  [ -n "$pid" ] || test_fail "the traced capture did not start"
  sleep 0.3
  kill -TERM "$pid"
  # The closing comment is in the temporary file: its flush is next, and it takes 2 s.
  for _ in $(seq 100); do
    temp=$(temporary_file flushed.vcd)
    [ -n "$temp" ] && complete_dump "$temp" && break
    sleep 0.05
  done
  if [ -z "$temp" ] || ! complete_dump "$temp"; then test_fail "the interrupted dump was never complete: $(ls -A)"; fi
  sleep 0.5
  kill -HUP "$pid"
  wait "$tracer" 2>/dev/null
  status=$?
  [ "$status" -eq 129 ] || test_fail "status $status after TERM and HUP during the flush, not 129"
  complete_dump flushed.vcd || test_fail "the finished dump is not under its name: $(ls -A)"
  [ -z "$(temporary_file flushed.vcd)" ] || test_fail "the temporary file was left: $(ls -A)"
  grep -q 'rename(".*flushed.vcd' strace.log || test_fail "no rename in the trace: $(cat strace.log)"

  # A capture that ends by itself; a signal while its dump is flushed: one that ends the program
  # ends it once the dump has its name, a stop signal lets it finish; either way the status says it.
  for case in "USR1 138" "TERM 143"; do
    read -r signal expected <<<"$case"
    rm -f counted.vcd
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" LPTANALYZER_PORT=sim:0 \
      strace -f -qq -o strace.log -e trace=fsync,rename -e inject=fsync:delay_enter=2000000 \
      "$BINARY" --capture counted.vcd --samples 100k --quiet &
    tracer=$!
    for _ in $(seq 100); do
      temp=$(temporary_file counted.vcd)
      [ -n "$temp" ] && [ "$(tail -n 1 "$temp" 2>/dev/null)" = "\$end" ] && break
      sleep 0.05
    done
    { [ -n "$temp" ] && [ "$(tail -n 1 "$temp")" = "\$end" ]; } || test_fail "the counted dump was never complete: $(ls -A)"
    pid=$(pgrep -P "$tracer" -x lptanalyzer | head -n 1)
    [ -n "$pid" ] || test_fail "the traced capture is gone before its flush"
    sleep 0.5
    kill "-$signal" "$pid"
    wait "$tracer" 2>/dev/null
    status=$?
    [ "$status" -eq "$expected" ] || test_fail "status $status after $signal during the flush, not $expected"
    [ "$(tail -n 1 counted.vcd)" = "\$end" ] || test_fail "$signal: the finished dump is not under its name: $(ls -A)"
    [ -z "$(temporary_file counted.vcd)" ] || test_fail "$signal: the temporary file was left: $(ls -A)"
  done
else
  echo "strace cannot trace here: the second signal during the flush is not tried" >&2
fi

# A stop signal ignored at the start stays ignored: nohup's SIGHUP, and SIGINT and SIGQUIT as a
# script's background job (or `trap '' INT`) has them. TERM, not ignored, then ends the capture.
for case in "HUP nohup" "INT env --ignore-signal=INT" "QUIT env --ignore-signal=QUIT"; do
  read -r signal launcher <<<"$case"
  name="ignored-${signal,,}.vcd"
  # shellcheck disable=SC2086  # the launcher and its option are words of their own
  LPTANALYZER_PORT=sim $launcher "$BINARY" --capture "$name" --continuous --quiet >/dev/null 2>nohup.err &
  pid=$!
  started "$name" "$pid" || test_fail "$signal ignored: the capture did not start"
  kill "-$signal" "$pid"
  kill "-$signal" "$pid"  # a second one would end it at once, were it caught
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || test_fail "$signal ignored at the start: the capture ended by it"
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || test_fail "$signal ignored, then TERM: status $status, not 0"
  complete_dump "$name" || test_fail "$signal ignored, then TERM: no complete dump under $name"
done

# A dump far larger than a pipe holds (every sample changes all four lines), read 100 bytes of.
python3 -c '
import sys
image = bytearray(65000)
for i in range(16, 16 + 64896):
    image[i] = 0xF0 if i % 2 else 0
sys.stdout.buffer.write(bytes([0xFD, 0, 0x10, 0, 0, 65000 & 255, 65000 >> 8]) + image + b"\x1a")' >busy.log
"$BINARY" --vcd busy.log - 2>vcd.err | head -c 100 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 1 ] || test_fail "--vcd into a closed pipe: status $status, not 1"
[ "$(cat vcd.err)" = "lptanalyzer: die Standardausgabe: der Leser hat die Ausgabe geschlossen" ] ||
  test_fail "--vcd into a closed pipe said: $(cat vcd.err)"
echo "PASS: HUP, TERM and QUIT end captures completely (and stay ignored where the start ignored them), the other ending signals at once with no file left;" \
  "a second signal waits for the flush; a closed pipe is a write error"
