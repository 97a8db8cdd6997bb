#!/usr/bin/env bash
# A port that another analyser holds, on Debian's real ppdev: a second lptanalyzer, with --capture
# and with its window (in Xvfb), is told at once (within two seconds of its first look at the port,
# as strace stamps it: the start of a program is slow in the guest), in German, with the holder the
# kernel names in /proc/sys/dev/parport/parport0/devices/active, status 1, and writes nothing. The
# first capture goes on undisturbed to its complete file: the trace shows no hole in its reads
# longer than the guest makes anyway (a second analyser waiting in PPCLAIM would stop them, as
# ppdev runs every ioctl under one lock: the program does not wait there). Then why the program
# does not ask for the port exclusively (PPEXCL), shown with the fake's plain ppdev client on the
# same driver: an exclusive claim beside a holder fails at once (ENXIO), but so does an exclusive
# claim of a free port once the printer driver lp is loaded, which registers itself on the port
# for good; an ordinary claim then works. (A stop signal during a wait: printer_test.sh, where lp
# holds the port and the program waits for it.)
#
#   bash tests/kernel/taken_test.sh BUILD_DIR
set -u
# shellcheck source=kernel_lib.sh
. "$(dirname "$0")/kernel_lib.sh"

taken="lptanalyzer: Druckerport /dev/parport0 ist belegt: ein anderes Programm hält ihn (ppdev0)"
# The longest hole in the first capture's reads that the guest may make by itself: stops of tens
# of milliseconds where the host is busy (a second analyser that waited would make one as long as
# its wait).
LONGEST_HOLE_MS=300

now_ms() { echo $(($(date +%s%N) / 1000000)); }
active() { cat /proc/sys/dev/parport/parport0/devices/active; }

# second NAME [ENV...] -- ARG...: a second analyser on the held port: its status (SECOND_STATUS),
# stderr in NAME.err, and the time from its first look at the port (the open of /dev/parport0 or of
# the kernel's file that names the holder) to its message in ms (SECOND_MS), as strace stamps the
# calls: what the program itself takes to give up, without its start-up, which is slow in the guest
# (a window's libraries, read over virtio-9p, take seconds under TCG).
second() {
  local name=$1 settings=()
  shift
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  env LPTANALYZER_PORT=/dev/parport0 "${settings[@]}" timeout 60 \
    strace -f -ttt -e trace=openat,write -o "$name.strace" "$(kernel_program)" "$@" >"$name.out" 2>"$name.err"
  SECOND_STATUS=$?
  SECOND_MS=$(awk '/openat\(.*"(\/dev\/parport0|\/proc\/sys\/dev\/parport\/parport0\/devices\/active)"/ && !o { o = $2 }
                   /write\(2, "lptanalyzer: / && !w { w = $2 }
                   END { if (o && w) printf "%d", (w - o) * 1000; else print "none" }' "$name.strace")
  kernel_report second "$name $SECOND_STATUS $SECOND_MS $(head -n 1 "$name.err")"
}

guest_main() {
  test_need strace Xvfb
  local first
  # The first analyser: a capture until Ctrl-C, which comes once everything below is done.
  env --default-signal=INT,QUIT "$(kernel_program)" --capture first.vcd --port /dev/parport0 --continuous >first.out 2>first.err &
  first=$!
  for _ in $(seq 100); do [ "$(active)" = ppdev0 ] && break; sleep 0.05; done
  [ "$(active)" = ppdev0 ] || test_fail "the first capture never held the port (active: $(active))"
  kernel_report active "$(active)"

  second capture -- --capture second.vcd --time 200ms
  [ "$SECOND_STATUS" -eq 1 ] || test_fail "second --capture: status $SECOND_STATUS; $(cat capture.err)"
  [ "$(cat capture.err)" = "$taken" ] || test_fail "second --capture said '$(cat capture.err)'"
  [ "$SECOND_MS" != none ] || test_fail "second --capture: strace saw no look at the port or no message"
  [ "$SECOND_MS" -le 2000 ] || test_fail "second --capture was told $SECOND_MS ms after it looked at the port"
  [ ! -e second.vcd ] || test_fail "the second --capture wrote second.vcd"

  Xvfb :7 -screen 0 1024x768x24 -nolisten tcp -noreset 2>xvfb.log &
  local xvfb=$!
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
  [ "$(active)" = ppdev0 ] || test_fail "the first capture does not hold the port (active: $(active))"
  second window DISPLAY=:7 LPTANALYZER_SCALE=1 SDL_AUDIODRIVER=dummy --
  kill "$xvfb"
  [ "$SECOND_STATUS" -eq 1 ] || test_fail "second window: status $SECOND_STATUS; $(cat window.err)"
  [ "$(cat window.err)" = "$taken" ] || test_fail "second window said '$(cat window.err)'"
  [ "$SECOND_MS" != none ] || test_fail "second window: strace saw no look at the port or no message"
  [ "$SECOND_MS" -le 2000 ] || test_fail "the second window was told $SECOND_MS ms after it looked at the port"
  ! ls lpt-* >/dev/null 2>&1 || test_fail "the second window wrote $(ls lpt-*)"

  [ "$(active)" = ppdev0 ] || test_fail "the first capture lost the port (active: $(active))"
  kill -INT "$first"
  wait "$first"
  status=$?
  kernel_report first "$status $(cat first.out)"
  [ "$status" -eq 0 ] || test_fail "the first capture: status $status; $(cat first.err)"
  grep -q "^first.vcd geschrieben: " first.out || test_fail "the first capture said '$(cat first.out)'"
  vcd_read mean-period first.vcd >/dev/null || test_fail "the first capture's dump is not whole"
  kernel_keep first.vcd first.vcd

  guest_exclusive
}

# PPEXCL on the real driver, each step's answer and how long it took.
guest_exclusive() {
  local probe start answer
  probe=$(kernel_probe)
  # A holder until it is ended.
  "$probe" /dev/parport0 open claim pause:60000000 release close >holder.out &
  local holder=$!
  for _ in $(seq 100); do [ "$(active)" = ppdev0 ] && break; sleep 0.05; done
  start=$(now_ms)
  answer=$("$probe" /dev/parport0 open excl claimwait:1500 close | tr '\n' ' ')
  kernel_report exclusive-beside-holder "$(($(now_ms) - start)) ms: $answer"
  [ "$answer" = "open ok excl ok claimwait ENXIO close ok " ] || test_fail "PPEXCL beside a holder: $answer"
  answer=$("$probe" /dev/parport0 open claimwait:500 close | tr '\n' ' ')
  kernel_report plain-beside-holder "$answer"
  [ "$answer" = "open ok claimwait EINTR close ok " ] || test_fail "a plain claim beside a holder: $answer"
  kill "$holder"
  wait "$holder"

  kernel_lp
  kernel_report active-with-lp "$(active)"
  answer=$("$probe" /dev/parport0 open excl claimwait:1500 close | tr '\n' ' ')
  kernel_report exclusive-with-lp "$answer"
  [ "$answer" = "open ok excl ok claimwait ENXIO close ok " ] || test_fail "PPEXCL with lp loaded: $answer"
  answer=$("$probe" /dev/parport0 open claimwait:1500 status release close | tr '\n' ' ')
  kernel_report plain-with-lp "$answer"
  [[ $answer == "open ok claimwait ok status ok "*" release ok close ok " ]] || test_fail "a plain claim with lp loaded: $answer"
}

host_main() {
  sed -n 's/^@@ \(second\|first\|exclusive-beside-holder\|plain-beside-holder\|active-with-lp\|exclusive-with-lp\|plain-with-lp\) /\1: /p' \
    "$KERNEL_RUN/console"
  # The first capture begins the first long run of reads: its warm-up read, then one a sample
  # (its dump fits them). Its reads end with its samples: what the port reads later (the fake's
  # client, lp) is no part of it.
  local first samples last longest
  read -r first _ <<<"$(kernel_trace runs | head -n 1)"
  read -r _ samples <<<"$(vcd_read mean-period "$KERNEL_RUN/results/first.vcd")"
  last=$((first + samples))
  python3 "$KERNEL_DIR/../../bench/placement.py" "$KERNEL_RUN/results/first.vcd" "$KERNEL_TRACE" \
    --first-read $((first + 1)) --summary >/dev/null || test_fail "the first capture's dump does not fit the port's reads"
  longest=$(kernel_trace hole "$first" "$last")
  [ "$longest" -le $((LONGEST_HOLE_MS * 1000000)) ] ||
    test_fail "the first capture's reads stood still for $((longest / 1000000)) ms while the second analysers tried the port"
  echo "the first capture: $((last - first + 1)) reads, its longest hole $((longest / 1000)) us"
}

kernel_test "$@"
