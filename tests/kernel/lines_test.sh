#!/usr/bin/env bash
# --capture --lines all in the guest through Debian's real drivers. The data lines are read with
# the port turned around (PPDATADIR; QEMU passes the direction on to the fake, whose log shows it,
# and the fake then answers its data register with the printer's bytes): sigrok's parallel decoder,
# clocked by the printer's nAck, reads the fake's printer transfer from d0..d7, whole for every
# burst that the trace shows read without a hole of half the pulse (up to three captures a way,
# until one holds a whole copy). The control lines
# are what the driver reports: through ppdev, Linux's parport_pc answers PPRCONTROL from its copy of
# the last write and never reads the register, so the lines stand still at the released outputs
# (and the fake's trace holds no control read). That copy is shown to be no register read: a write
# to the control register behind the driver's back (through /dev/port) changes the register, which
# io: and /dev/port read back, and not what PPRCONTROL gives. Through io: the program reads the
# register itself, but QEMU answers that from its own copy as well (it passes only data and status
# reads through to the port), so neither way shows the printer's strobe here.
#
#   bash tests/kernel/lines_test.sh BUILD_DIR
set -u
# shellcheck source=kernel_lib.sh
. "$(dirname "$0")/kernel_lib.sh"

SOURCES=(/dev/parport0 io:0x379)
TRIES=3
CONTROL_WIRES=(nstrobe nautofd ninit nselectin)

# guest_printer_copies DUMP: the whole copies of the text that the parallel decoder reads, clocked
# by nAck's falling edge (the byte still stands then). sigrok-cli 0.7.2 may end with a Python
# error after it has printed everything (its decoder's finalisation): its status is not looked at.
guest_printer_copies() {
  local channels="clk=nack:clock_edge=falling" bit
  for bit in 0 1 2 3 4 5 6 7; do channels+=":d$bit=d$bit"; done
  { sigrok-cli -I vcd -i "$1" -P "parallel:$channels" -A parallel=items 2>/dev/null || true; } |
    sed -n 's/^parallel-1: //p' | xxd -r -p | tr -c 'A-Za-z! ' '.' | grep -o 'Hallo Druckerport!' | wc -l
}

guest_main() {
  test_need xxd sigrok-cli
  local source try copies wire changes
  for source in "${SOURCES[@]}"; do
    copies=0
    for try in $(seq "$TRIES"); do
      "$(kernel_program)" --capture all.vcd --port "$source" --lines all \
        --time "$(($(kernel_burst_period_ms) * 5 / 2))ms" >out 2>err || test_fail "$source: status $?: $(cat err)"
      copies=$(guest_printer_copies all.vcd)
      kernel_keep all.vcd "lines-${source//[^a-z0-9]/_}-$try.vcd"
      changes=""
      for wire in "${CONTROL_WIRES[@]}"; do
        changes+=" $wire=$(vcd_read initial all.vcd "$wire")/$(vcd_read changes all.vcd | awk -v w="$wire" '$2 == w' | wc -l)"
      done
      # source, try, the dump's mean period and samples, the whole copies, each control wire's
      # level at #0 and its count of values, what the program said
      kernel_report lines "$source $try $(vcd_read mean-period all.vcd) $copies$changes $(cat out)"
      [ "$copies" -eq 0 ] || break
    done
    for wire in "${CONTROL_WIRES[@]}"; do
      [ "$(vcd_read initial all.vcd "$wire")" = 1 ] || test_fail "$source: $wire is not high, the outputs released"
      [ "$(vcd_read changes all.vcd | awk -v w="$wire" '$2 == w' | wc -l)" = 1 ] ||
        test_fail "$source: $wire changed, though the driver reports its copy of the last write"
    done
  done
  guest_control_copy
}

# The driver's copy against the register: the fake's plain ppdev client holds the port and writes
# 0x04, the register is written with 0x05 behind the driver's back, then PPRCONTROL and the register
# (/dev/port) are read again.
guest_control_copy() {
  local probe answer
  probe=$(kernel_probe)
  "$probe" /dev/parport0 open claim wcontrol:04 rcontrol pause:3000000 rcontrol release close >copy.out &
  local pid=$!
  for _ in $(seq 100); do grep -q '^rcontrol' copy.out && break; sleep 0.05; done
  python3 -c 'import os; f = os.open("/dev/port", os.O_RDWR); os.pwrite(f, b"\x05", 0x37A); print("%02x" % os.pread(f, 1, 0x37A)[0])' \
    >register.out || test_fail "no /dev/port to write the control register with"
  wait "$pid"
  answer=$(grep '^rcontrol' copy.out | tr '\n' ' ')
  kernel_report control-copy "PPRCONTROL $answer, the register after the write behind the driver $(cat register.out)"
  [ "$answer" = "rcontrol ok 04 rcontrol ok 04 " ] || test_fail "PPRCONTROL after a write behind the driver: $answer"
  [ "$(cat register.out)" != 04 ] || test_fail "the control register did not take the write behind the driver"
}

host_main() {
  local -a runs reported
  mapfile -t runs < <(kernel_trace runs)
  mapfile -t reported < <(sed -n 's/^@@ lines //p' "$KERNEL_RUN/console")
  [ "${#runs[@]}" -eq "${#reported[@]}" ] || test_fail "${#reported[@]} captures, but ${#runs[@]} runs of reads in the trace"
  # Half of nAck's pulse (half a bit): a hole that long may hide the decoder's clock edge.
  local i source try period samples copies rest first reads status data control spacing rate clean
  local hole_ns=$((26042 * KERNEL_SLOWDOWN))
  for i in "${!reported[@]}"; do
    read -r source try period samples copies rest <<<"${reported[$i]}"
    read -r first reads status data control spacing rate <<<"${runs[$i]}"
    # Data and status through to the port, one each a sample (and once more before the first;
    # the last step may read a little more than the capture keeps); the control register never:
    # the driver answers from its copy, QEMU from its own.
    [ "$status" -ge $((samples + 1)) ] && [ "$status" -le $((samples + 1 + 4096)) ] && [ "$data" -eq "$status" ] ||
      test_fail "$source: $samples samples, but the port saw $status status and $data data reads"
    [ "$control" -eq 0 ] || test_fail "$source: $control control reads reached the port"
    clean=$(kernel_trace clean "$first" $((first + reads - 1)) "$hole_ns")
    [ "$copies" -ge "$clean" ] ||
      test_fail "$source, capture $try: $clean bursts read without a hole, but only $copies decode whole"
    echo "$source, capture $try: $copies whole copies of the printer's text ($clean bursts read without a hole); $rate reads/s at the port; the dump: $period ns a sample; control wires at #0/values:$rest"
  done
  # QEMU passes the data direction on: the fake saw the port turned around for each capture.
  local turned
  turned=$(grep -c 'request fd=[0-9]* PPDATADIR 01' "$KERNEL_RUN/port.log")
  [ "$turned" -ge "${#reported[@]}" ] || test_fail "the fake saw the port turned around $turned times"
  echo "PPDATADIR 01 reached the fake $turned times (the driver's probe of the port included); $(kernel_result control-copy)"
  echo "register reads of the whole run: $(kernel_trace registers)"
}

kernel_test "$@"
