#!/usr/bin/env bash
# --capture --lines all in the guest through Debian's real drivers. The data lines are read with
# the port turned around (PPDATADIR; QEMU passes the direction on to the fake, whose log shows it,
# and the fake then answers its data register with the printer's bytes): sigrok's parallel decoder,
# clocked by the printer's nAck, reads the fake's printer transfer from d0..d7, whole for every
# burst that the trace shows read without a hole of half the pulse (two captures a way, decoded
# on the host). The control lines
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
CAPTURES=2
CONTROL_WIRES=(nstrobe nautofd ninit nselectin)

guest_main() {
  local source try
  for source in "${SOURCES[@]}"; do
    for try in $(seq "$CAPTURES"); do
      kernel_between_captures  # also from the driver's probe of the port at boot
      "$(kernel_program)" --capture all.vcd --port "$source" --lines all \
        --time "$(($(kernel_burst_period_ms) * 5 / 2))ms" >out 2>err || test_fail "$source: status $?: $(cat err)"
      kernel_keep all.vcd "lines-${source//[^a-z0-9]/_}-$try.vcd"
      # source, try, what the program said
      kernel_report lines "$source $try $(cat out)"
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
  mapfile -t runs < <(kernel_runs)
  mapfile -t reported < <(sed -n 's/^@@ lines //p' "$KERNEL_RUN/console")
  [ "${#runs[@]}" -eq "${#reported[@]}" ] || test_fail "${#reported[@]} captures, but ${#runs[@]} runs of reads in the trace"
  # Half of nAck's pulse (half a bit): a hole that long may hide the decoder's clock edge.
  test_need sigrok-cli xxd
  local i source try period samples copies summary first reads status data control rate clean dump wire
  local hole_ns=$((26042 * KERNEL_SLOWDOWN))
  for i in "${!reported[@]}"; do
    read -r source try summary <<<"${reported[$i]}"
    dump=$KERNEL_RUN/results/lines-${source//[^a-z0-9]/_}-$try.vcd
    read -r period samples <<<"$(vcd_read mean-period "$dump")"
    for wire in "${CONTROL_WIRES[@]}"; do
      [ "$(vcd_read initial "$dump" "$wire")" = 1 ] || test_fail "$source: $wire is not high, the outputs released"
      [ -z "$(vcd_read first-change "$dump" "$wire" 0)" ] ||
        test_fail "$source: $wire changed, though the driver reports its copy of the last write"
    done
    read -r first reads status data control _ rate <<<"${runs[$i]}"
    # Data and status through to the port, one each a sample (and once more before the first;
    # the sampler reads on a little past the capture's end); the control register never:
    # the driver answers from its copy, QEMU from its own.
    [ "$status" -ge $((samples + 1)) ] || test_fail "$source: $samples samples, but only $status status reads"
    [ "$data" -eq "$status" ] || test_fail "$source: $status status reads, but $data data reads"
    [ "$control" -eq 0 ] || test_fail "$source: $control control reads reached the port"
    clean=$(kernel_trace clean "$first" $((first + reads - 1)) "$hole_ns" "$dump")
    copies=$(kernel_printer_copies "$dump")
    [ "$copies" -ge "$clean" ] ||
      test_fail "$source, capture $try: $clean bursts read without a hole, but only $copies decode whole"
    echo "$source, capture $try: $copies whole copies of the printer's text ($clean bursts read without a hole); $rate reads/s at the port; the dump: $period ns a sample, ${CONTROL_WIRES[*]} high throughout; $summary"
  done
  # QEMU passes the data direction on: the fake saw the port turned around for each capture.
  local turned
  turned=$(grep -c 'request fd=[0-9]* PPDATADIR 01' "$KERNEL_RUN/port.log")
  [ "$turned" -ge "${#reported[@]}" ] || test_fail "the fake saw the port turned around $turned times"
  echo "PPDATADIR 01 reached the fake $turned times (the driver's probe of the port included); $(kernel_result control-copy)"
  echo "register reads of the whole run: $(kernel_trace registers)"
}

kernel_test "$@"
