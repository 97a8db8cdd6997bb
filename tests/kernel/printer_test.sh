#!/usr/bin/env bash
# The printer driver lp beside the analyser, on Debian's real drivers; the fake's printer takes a
# byte while its Busy line says ready (during each burst).
#  - A print job started while a capture holds the port waits in lp's claim until the capture
#    releases it, then goes out whole; the capture goes on undisturbed to a complete file.
#  - A capture started while lp prints (60,000 bytes: many seconds, as the printer takes a byte
#    only while it is ready) waits at most a second and then names the printer driver
#    (or gets the port, should lp let go of it within the second); the print job goes on.
#  - A stop signal while a capture waits for lp ends it as the signal does: 143, "abgebrochen"
#    (strace sends it as the capture looks at the port's holder again).
# Neither side hangs. The fake's log holds what QEMU wrote to the port: the job's text on the data
# register (QEMU passes a write on only when the value changes) and one strobe for every byte of
# both jobs.
#
#   bash tests/kernel/printer_test.sh BUILD_DIR
set -u
# shellcheck source=kernel_lib.sh
. "$(dirname "$0")/kernel_lib.sh"

JOB="Druckauftrag neben der Aufnahme"
LONG_JOB_BYTES=60000
stopped="lptanalyzer: Druckerport /dev/parport0: abgebrochen, während auf die Freigabe gewartet wurde"
active() { cat /proc/sys/dev/parport/parport0/devices/active; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

guest_main() {
  kernel_lp
  local capture job status released ended
  # --- a print job while a capture holds the port --------------------------------------------
  env --default-signal=INT,QUIT "$(kernel_program)" --capture held.vcd --port /dev/parport0 --continuous >held.out 2>held.err &
  capture=$!
  for _ in $(seq 200); do [ "$(active)" = ppdev0 ] && break; sleep 0.05; done
  [ "$(active)" = ppdev0 ] || test_fail "the capture never held the port (active: $(active))"
  (
    cat <<<"$JOB" >/dev/lp0
    status=$?
    echo "$status $(now_ms)" >job.done
  ) &
  job=$!
  # Two bursts' time: long enough for the job to go out, were it not waiting.
  sleep $((2 * $(kernel_burst_period_ms) / 1000 + 1))
  [ ! -e job.done ] || test_fail "the print job ended while the capture held the port: $(cat job.done)"
  kernel_report job-while-capturing "waiting: active $(active)"
  kill -INT "$capture"
  wait "$capture"
  status=$?
  released=$(now_ms)
  [ "$status" -eq 0 ] || test_fail "the capture beside the waiting print job: status $status; $(cat held.err)"
  grep -q '^held.vcd geschrieben: ' held.out || test_fail "the capture said '$(cat held.out)'"
  for _ in $(seq 600); do [ -e job.done ] && break; sleep 0.1; done
  [ -e job.done ] || test_fail "the print job did not end within 60 s of the capture's end"
  wait "$job"
  read -r status ended <job.done
  kernel_report job-after-release "status $status, $((ended - released)) ms after the capture ended; $(cat held.out)"
  [ "$status" -eq 0 ] || test_fail "the print job failed with status $status"

  # --- a capture while lp prints ---------------------------------------------------------------
  # A job that keeps lp busy for many bursts: the printer takes bytes only while ready.
  (
    head -c "$LONG_JOB_BYTES" /dev/zero | tr '\0' 'x' >/dev/lp0
    status=$?
    echo "$status $(now_ms)" >long.done
  ) &
  job=$!
  for _ in $(seq 200); do [ "$(active)" = lp ] && break; sleep 0.05; done
  [ "$(active)" = lp ] || test_fail "lp never held the port while printing (active: $(active))"
  local start
  start=$(now_ms)
  timeout 60 "$(kernel_program)" --capture during.vcd --port /dev/parport0 --time 200ms >during.out 2>during.err
  status=$?
  kernel_report capture-while-printing "status $status after $(($(now_ms) - start)) ms: $(cat during.err during.out)"
  case $status in
    0) grep -q '^during.vcd geschrieben: ' during.out || test_fail "the capture while lp printed said '$(cat during.out)'" ;;
    1) [ "$(cat during.err)" = "lptanalyzer: Druckerport /dev/parport0 ist belegt: der Druckertreiber lp hält ihn" ] ||
         test_fail "the capture while lp printed said '$(cat during.err)'"
       [ ! -e during.vcd ] || test_fail "the refused capture wrote during.vcd" ;;
    *) test_fail "the capture while lp printed: status $status; $(cat during.err)" ;;
  esac
  guest_stopped_while_waiting
  for _ in $(seq 1200); do [ -e long.done ] && break; sleep 0.1; done
  [ -e long.done ] || { kill "$job"; test_fail "the long print job did not end within 120 s"; }
  wait "$job"
  read -r status ended <long.done
  kernel_report long-job "status $status, $((ended - start)) ms after the capture began"
  [ "$status" -eq 0 ] || test_fail "the long print job failed with status $status"
}

# SIGTERM to a capture that waits for lp to let go of the port, while it waits: strace delivers it
# as the capture looks at the port's holder the second time (the first look found lp; it looks
# again every 50 ms while it waits). Sent from outside, after a look seen in strace's output, it
# could come after the capture's second of patience where the guest is slow.
guest_stopped_while_waiting() {
  test_need strace
  local status
  [ ! -e long.done ] || test_fail "the long print job ended before the capture could wait for it"
  strace -f -P /proc/sys/dev/parport/parport0/devices/active -e trace=openat \
    -e inject=openat:signal=SIGTERM:when=2 -o stopped.strace \
    "$(kernel_program)" --capture stopped.vcd --port /dev/parport0 --time 200ms >stopped.out 2>stopped.err
  status=$?
  kernel_report stopped-while-waiting "status $status: $(cat stopped.err)"
  [ "$status" -eq 143 ] || test_fail "SIGTERM while the capture waited for lp: status $status; $(cat stopped.err)"
  [ "$(cat stopped.err)" = "$stopped" ] || test_fail "SIGTERM while the capture waited for lp said '$(cat stopped.err)'"
  [ ! -e stopped.vcd ] || test_fail "the stopped capture wrote stopped.vcd"
}

host_main() {
  sed -n 's/^@@ \(job-while-capturing\|job-after-release\|capture-while-printing\|stopped-while-waiting\|long-job\) /\1: /p' \
    "$KERNEL_RUN/console"
  # The bytes QEMU wrote to the port's data register, as text: the first job among them.
  local written
  written=$(sed -n 's/^request fd=[0-9]* PPWDATA \(..\)$/\1/p' "$KERNEL_RUN/port.log" | xxd -r -p | tr -c ' -~' '.')
  [[ $written == *"$JOB"* ]] || test_fail "the print job's text never reached the port: $(head -c 200 <<<"$written")"
  # nStrobe pulled low (control bit 0 set): one pulse a byte, the short job's text and line end and
  # the long job's bytes.
  local strobes
  strobes=$(grep -c '^request fd=[0-9]* PPWCONTROL .[13579bdf]$' "$KERNEL_RUN/port.log")
  [ "$strobes" -eq $((${#JOB} + 1 + LONG_JOB_BYTES)) ] ||
    test_fail "$strobes strobes reached the port, not one for each of the $((${#JOB} + 1 + LONG_JOB_BYTES)) bytes printed"
  echo "the port saw the first job's text on its data lines and $strobes strobes, one for every byte of both jobs"
}

kernel_test "$@"
