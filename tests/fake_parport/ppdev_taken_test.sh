#!/usr/bin/env bash
# A port that another device holds, with the fake /dev/parport0 answering as Linux's ppdev does:
# its claim sleeps until the holder lets go (and, in ppdev's one lock, stops every other ppdev
# program meanwhile: tests/kernel shows it), and the kernel names the holder in
# /proc/sys/dev/parport/parport0/devices/active. The program looks there first: another program
# through ppdev (ppdev0) is told at once, without a claim; a driver (lp) is waited for a second at
# most, looking again, then named. Either way: a German message with the holder, status 1, nothing
# written, within two seconds, the window's start as well as --capture; a driver that lets go
# within the second gives the port. A stop signal during the wait ends the program as the signal
# does (128 + n), with "abgebrochen", never as a port that failed. The program never asks for
# exclusive access (beside a holder the fake's claim would fail at once with ENXIO).
#
#   bash ppdev_taken_test.sh LPTANALYZER_BINARY LIBFAKE_PARPORT
set -u
# shellcheck source=../e2e/capture_lib.sh
. "$(dirname "$0")/../e2e/capture_lib.sh"
capture_setup "$1"
library=$(realpath "${2:?usage: $0 LPTANALYZER_BINARY LIBFAKE_PARPORT}")
log=$WORK/port.log
taken="Druckerport /dev/parport0 ist belegt"
stopped="Druckerport /dev/parport0: abgebrochen, während auf die Freigabe gewartet wurde"

# run MODE SETTING... -- ARG...: the program on the fake in the background ($! its pid), stdout and
# stderr in out and err. MODE capture: --capture ARG...; window: the window's start, without a
# display (SDL's dummy driver), so that only the port can end it.
run() {
  local mode=$1 fake=()
  shift
  while [ "$1" != -- ]; do fake+=("$1"); shift; done
  shift
  rm -f "$log"
  local program=("$BINARY")
  [ "$mode" = capture ] && program+=(--capture "$@")
  env -u DISPLAY -u WAYLAND_DISPLAY -u LPTANALYZER_PORT SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LD_PRELOAD="$library" \
    FAKE_PARPORT_LOG="$log" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "${fake[@]}" timeout 20 "${program[@]}" >out 2>err &
}
# What the port saw besides the looks at the kernel's file (active), and how often it was looked at.
events() { awk '$1 != "active" { printf "%s%s", sep, $1; sep = " " } END { print "" }' "$log" 2>/dev/null; }
looks() { grep -c '^active ' "$log" 2>/dev/null; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- held for the whole wait: told within two seconds, nothing written -------------------------
# what | mode | the fake's settings | the message | how often the kernel's file is looked at
held_rows=(
  "capture, another analyser|capture|FAKE_PARPORT_HOLDER=ppdev0|$taken: ein anderes Programm hält ihn (ppdev0)|once"
  "capture, the printer driver|capture|FAKE_PARPORT_HOLDER=lp|$taken: der Druckertreiber lp hält ihn|again"
  "window, another analyser|window|FAKE_PARPORT_HOLDER=ppdev0|$taken: ein anderes Programm hält ihn (ppdev0)|once"
  "window, the printer driver|window|FAKE_PARPORT_HOLDER=lp|$taken: der Druckertreiber lp hält ihn|again"
)
for row in "${held_rows[@]}"; do
  IFS='|' read -r what mode fake message looked <<<"$row"
  start=$(now_ms)
  run "$mode" LPTANALYZER_PORT=/dev/parport0 "$fake" -- held.vcd --time 200ms
  wait $!
  status=$?
  took=$(($(now_ms) - start))
  [ "$status" -eq 1 ] || test_fail "$what: status $status, not 1; stderr: $(cat err)"
  [ "$(cat err)" = "lptanalyzer: $message" ] || test_fail "$what: said '$(cat err)', not 'lptanalyzer: $message'"
  [ "$took" -le 2000 ] || test_fail "$what: told after $took ms, not within 2 s"
  [ ! -e held.vcd ] || test_fail "$what: held.vcd was written"
  [ ! -s out ] || test_fail "$what: something went to the standard output: $(cat out)"
  # No claim at all: it would wait in ppdev's one lock.
  [ -z "$(events)" ] || test_fail "$what: the port saw '$(events)'"
  if [ "$looked" = once ]; then
    [ "$(looks)" -eq 1 ] || test_fail "$what: the kernel's file was read $(looks) times, not once"
  else
    [ "$(looks)" -ge 5 ] || test_fail "$what: the kernel's file was read only $(looks) times in the wait"
  fi
done

# --- the holder lets go within the wait: the port is ours ---------------------------------------
run capture LPTANALYZER_PORT=/dev/parport0 FAKE_PARPORT_HOLDER=lp FAKE_PARPORT_HOLD_MS=300 -- late.vcd --samples 1000 --quiet
wait $!
status=$?
[ "$status" -eq 0 ] || test_fail "a holder that lets go after 0.3 s: status $status; stderr: $(cat err)"
grep -q "one sample every .*, Druckerport /dev/parport0)" late.vcd || test_fail "the late port's dump does not name it"
[ "$(events)" = "open claim release close" ] || test_fail "a holder that lets go: the port saw '$(events)'"

# --- a stop signal during the wait ends the program as the signal does --------------------------
# what | mode | the signal | the status
signal_rows=(
  "capture|capture|TERM|143"
  "capture|capture|INT|130"
  "capture|capture|HUP|129"
  "window|window|TERM|143"
)
for row in "${signal_rows[@]}"; do
  IFS='|' read -r what mode signal expected <<<"$row"
  run "$mode" LPTANALYZER_PORT=/dev/parport0 FAKE_PARPORT_HOLDER=lp -- stopped.vcd --time 200ms
  pid=$!
  # Well within the second the program waits (the fake's log says when the wait has begun).
  for _ in $(seq 50); do grep -q '^active ' "$log" 2>/dev/null && break; sleep 0.02; done
  grep -q '^active ' "$log" || test_fail "$what: the wait never began"
  # timeout(1) runs the program as its child: the signal goes to the program itself.
  kill -"$signal" "$(pgrep -P "$pid")"
  wait "$pid"
  status=$?
  [ "$status" -eq "$expected" ] || test_fail "$what, SIG$signal: status $status, not $expected; stderr: $(cat err)"
  [ "$(cat err)" = "lptanalyzer: $stopped" ] || test_fail "$what, SIG$signal: said '$(cat err)'"
  [ ! -e stopped.vcd ] || test_fail "$what, SIG$signal: a dump was written"
  [ -z "$(events)" ] || test_fail "$what, SIG$signal: the port saw '$(events)'"
done

# --- the port by another name: the look finds the port the kernel lists -------------------------
alias=/dev/parport0/../parport0
run capture LPTANALYZER_PORT="$alias" FAKE_PARPORT_DEVICE="$alias" FAKE_PARPORT_HOLDER=ppdev0 -- held.vcd --time 200ms
wait $!
status=$?
[ "$status" -eq 1 ] || test_fail "$alias, held: status $status, not 1; stderr: $(cat err)"
[ "$(cat err)" = "lptanalyzer: Druckerport $alias ist belegt: ein anderes Programm hält ihn (ppdev0)" ] ||
  test_fail "$alias, held: said '$(cat err)'"
[ -z "$(events)" ] || test_fail "$alias, held: the port saw '$(events)', not only the look"

# --- a signal that ends the program, during the claim's bounded sleep ---------------------------
# A device whose port the kernel does not list gets no look: its claim sleeps beside the holder,
# bounded by the claim's own timer. SIGALRM from outside still ends the program as it ends it
# everywhere else, not taken for that timer.
unlisted=/dev/parport-analyser
run capture LPTANALYZER_PORT="$unlisted" FAKE_PARPORT_DEVICE="$unlisted" FAKE_PARPORT_HOLDER=lp -- alarm.vcd --time 200ms
pid=$!
for _ in $(seq 100); do grep -q '^claim-wait ' "$log" 2>/dev/null && break; sleep 0.02; done
grep -q '^claim-wait ' "$log" || test_fail "$unlisted: the claim never slept beside the holder: $(events)"
kill -ALRM "$(pgrep -P "$pid")"
wait "$pid"
status=$?
[ "$status" -eq 142 ] || test_fail "SIGALRM during the claim: status $status, not 142; stderr: $(cat err)"
[ ! -e alarm.vcd ] || test_fail "SIGALRM during the claim: a dump was written"

# --- unnamed, the port held: the generator, and the line says who holds the port ---------------
run capture FAKE_PARPORT_HOLDER=ppdev0 -- unnamed.vcd --samples 1000 --quiet
wait $!
status=$?
[ "$status" -eq 0 ] || test_fail "unnamed, held: status $status; stderr: $(cat err)"
[ "$(cat err)" = "lptanalyzer: $taken: ein anderes Programm hält ihn (ppdev0); Eingang ist der Signalgenerator" ] ||
  test_fail "unnamed, held: said '$(cat err)'"
grep -q "one sample every .*, Signalgenerator)" unnamed.vcd || test_fail "unnamed, held: the dump does not name the generator"

leftover=$(find . -name '.*' -type f | head -1)
[ -z "$leftover" ] || test_fail "a temporary file was left: $leftover"
echo "PASS: a port another device holds is named within 2 s (by any name of it), a stop signal during the wait" \
  "ends as a signal does, SIGALRM during the claim too"
