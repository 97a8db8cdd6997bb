#!/usr/bin/env bash
# The window in the guest, under Xvfb, on /dev/parport0 through Debian's real drivers: the title
# names the port; START (twice) and TRIGG (three times), each with F12, give a dump of what the port
# really read (its changes fit the fake's trace, bench/placement.py) whose Select line decodes to
# the fake's text whole wherever the trace shows the burst read without a hole (TRIGG's capture
# begins with the burst and holds it whole, START's where it stands now and then). One "  EICH."
# counts its passes through
# the real driver, and the time per sample it sets (shown by the dump of a loaded recording, which
# holds no time of its own) is what the fake's trace says the passes took per read. The burst here
# comes every 600 ms (the fake slowed six times): bits long enough for most of the guest's holes,
# a burst short enough for one capture.
#
#   bash tests/kernel/window_test.sh BUILD_DIR
set -u
# The calibration's trace: 30 s of reads at a few microseconds each.
KERNEL_FAKE_SETTINGS=(FAKE_PARPORT_TRACE_LIMIT=30000000)
KERNEL_SECONDS=400
# shellcheck source=kernel_lib.sh
. "$(dirname "$0")/kernel_lib.sh"
KERNEL_SLOWDOWN=${LPT_KERNEL_WINDOW_SLOWDOWN:-6}

SAMPLES_A_PASS=64896
# START captures where it stands; TRIGG from the next change, the start of a burst, which it then
# holds whole (a burst lasts 140 ms here, a capture 64,896 reads of 2.5 us at least).
CAPTURES=(START START TRIGG TRIGG TRIGG)
light_red='#FF5555'  # 12: the readouts and the panel's labels

# A mark in the fake's trace, which the host finds the captures and the calibration's passes
# between (trace_figures.py marked): 0x6d written to the data register and read back, through
# /dev/port (the window reads only the status register).
guest_mark() {
  python3 -c 'import os; f = os.open("/dev/port", os.O_RDWR); os.pwrite(f, b"\x6d", 0x378); os.pread(f, 1, 0x378)' ||
    test_fail "no /dev/port for the mark"
}

guest_main() {
  # shellcheck source=../fake_parport/ppdev_lib.sh
  . "$KERNEL_DIR/../fake_parport/ppdev_lib.sh"
  e2e_start "$(kernel_program)" LPTANALYZER_PORT=/dev/parport0
  e2e_wait_until 60 e2e_panel_drawn || test_fail "the first redraw did not come"
  ppdev_title_is "Logikanalysator  4 Kanäle  Druckerport /dev/parport0"

  # Each capture between two marks. The window answers F12 also while TRIGG still waits (with the
  # capture before): F12 again until the dump is the new capture's, whose measured period differs.
  local try vcd previous="" period
  for try in "${!CAPTURES[@]}"; do
    guest_mark
    e2e_press "${CAPTURES[$try]}"
    for _ in $(seq 30); do
      vcd=$(ppdev_export_vcd)
      period=$(vcd_read period "$vcd")
      [ "$period" = "$previous" ] || break
      sleep 1
    done
    [ "$period" != "$previous" ] || test_fail "${CAPTURES[$try]} gave no new capture within 30 s"
    previous=$period
    kernel_keep "$vcd" "capture-$try.vcd"
    kernel_report capture "$try ${CAPTURES[$try]}"
  done

  ppdev_write_recording RUHE
  guest_mark
  e2e_press EICH.
  sleep 30
  readout_back() { [[ $(ppdev_read_row 29 "$light_red") == *"*"* ]]; }
  e2e_wait_until 120 readout_back || test_fail "the readouts did not come back after EICH."
  guest_mark
  ppdev_load_recording RUHE
  vcd=$(ppdev_export_vcd)
  read -r calibrated kind <<<"$(vcd_read period "$vcd")"
  [ "$kind" = given ] || test_fail "the dump of a loaded recording names its period as '$kind'"
  kernel_report calibrated "$calibrated"
  e2e_press QUIT
  e2e_wait_exit 30
  [ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"
}

host_main() {
  local -a captures reported
  mapfile -t captures < <(kernel_trace marked "$SAMPLES_A_PASS")
  mapfile -t reported < <(sed -n 's/^@@ capture //p' "$KERNEL_RUN/console")
  [ "${#captures[@]}" -eq $((${#reported[@]} + 1)) ] ||
    test_fail "${#reported[@]} captures, but the marks make ${#captures[@]} stretches"
  test_need sigrok-cli
  local i try button period samples copies first last dense_first end placement clean dump
  local hole_ns=$((52083 * KERNEL_SLOWDOWN))
  for i in "${!reported[@]}"; do
    read -r try button <<<"${reported[$i]}"
    dump=$KERNEL_RUN/results/capture-$try.vcd
    read -r period samples <<<"$(vcd_read mean-period "$dump")"
    copies=$(kernel_uart_copies "$dump")
    read -r first last dense_first end <<<"${captures[$i]}"
    [ "$first" != none ] || test_fail "$button $try: no capture of $SAMPLES_A_PASS samples among the port's reads"
    # START reads once before its first sample (the reads from `first + 1`). TRIGG's first sample
    # is the read of its wait that saw the lines differ from the reading taken when it was pressed;
    # the wait reads as densely as the capture, and a hold-up of the guest can split either, so
    # the capture is found by the dump's own content: where the stretch's status reads show its
    # first values and then its changes in order (trace_figures.py locate). A capture of a quiet
    # stretch (the lines changed before the wait's first read and then stood still) changes
    # nowhere and fits any quiet run of its size: there the densest run of its size, from `first`
    # (or one later), and the dense stretch's start.
    local candidates=($((first + 1)))
    if [ "$button" = TRIGG ]; then
      mapfile -t candidates < <(kernel_trace locate "$dump" "$SAMPLES_A_PASS" "$i" | head -n 5)
      [ "${candidates[*]}" != quiet ] || candidates=("$first" $((first + 1)) "$dense_first")
      [ "${#candidates[@]}" -gt 0 ] ||
        test_fail "$button $try: the port's reads between the marks never show the dump's changes in order"
    fi
    # The trace up to this capture's end: the calibration's millions of reads after it would only
    # make the placement tool parse longer. (Between the marks the port reads only the status
    # register: a capture from read C ends at read C + SAMPLES_A_PASS - 1.)
    local head_reads=$((end + 1)) candidate
    for candidate in "${candidates[@]}"; do
      [ $((candidate + SAMPLES_A_PASS + 1)) -le "$head_reads" ] || head_reads=$((candidate + SAMPLES_A_PASS + 1))
    done
    kernel_trace head "$head_reads" >"$KERNEL_RUN/capture.trace"
    placement=""
    for first in "${candidates[@]}"; do
      placement=$(python3 "$KERNEL_DIR/../../bench/placement.py" "$dump" "$KERNEL_RUN/capture.trace" \
        --first-read "$first" --summary 2>/dev/null) && break
      placement=""
    done
    [ -n "$placement" ] || test_fail "$button $try: the dump fits the port's reads from none of ${candidates[*]}"
    last=$((first + SAMPLES_A_PASS - 1))
    clean=$(kernel_trace clean "$first" "$last" "$hole_ns")
    [ "$copies" -ge "$clean" ] || test_fail "$button $try: $clean bursts read without a hole, but only $copies decode whole"
    echo "$button $try: $copies whole copies ($clean bursts read without a hole), $samples samples, $period ns a sample; placement: $placement"
  done
  local calibrated passes traced
  calibrated=$(kernel_result calibrated)
  read -r passes traced <<<"$(kernel_trace passes "$SAMPLES_A_PASS" "${#reported[@]}")" ||
    test_fail "the trace holds no passes of EICH."
  # The passes spent their time reading (every hold-up within them counted), as the trace's times
  # say; EICH. measured the same with the guest's clock. The guest's and the host's clocks agree
  # (TCG's TSC runs with the host's clock); what remains is how a pass's ends are stamped.
  awk -v c="$calibrated" -v t="$traced" 'BEGIN { d = c - t; if (d < 0) d = -d; exit !(d <= t / 200) }' ||
    test_fail "EICH. set $calibrated ns a sample; its $passes passes took $traced ns a read at the port"
  echo "EICH.: $calibrated ns a sample; the trace: $passes passes, $traced ns a read ($(awk -v c="$calibrated" -v t="$traced" 'BEGIN { printf "%+.3f", (c - t) / t * 100 }') %)"
}

kernel_test "$@"
