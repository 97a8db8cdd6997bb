#!/usr/bin/env bash
# --capture in the guest through Debian's real drivers: through /dev/parport0 (ppdev, parport_pc)
# and through io:0x379 (the program's own inb, which QEMU passes to the same port). Each capture
# (two and a half bursts' time at the fake's slowed pace, kernel_lib.sh) is held against the fake's
# trace of what the port really read:
#  - one status read for each of its samples (and one before the first; the sampler reads on a
#    little past the capture's end), spaced as the dump's measured mean period says (1 %);
#  - every value change of the dump is what the trace's reads show, sample for sample
#    (bench/placement.py; its placement figures are printed);
#  - every burst of the text that the port was read through without a hole of half a bit decodes
#    whole with sigrok's UART decoder: a guest under TCG stops now and then for longer (for
#    milliseconds where the host is busy), and what fell into such a hole is in no dump.
# Two captures a source; the host decodes them.
#
#   bash tests/kernel/capture_test.sh BUILD_DIR
set -u
# shellcheck source=kernel_lib.sh
. "$(dirname "$0")/kernel_lib.sh"

SOURCES=(/dev/parport0 io:0x379)
CAPTURES=2

guest_main() {
  local source try summary lost
  for source in "${SOURCES[@]}"; do
    for try in $(seq "$CAPTURES"); do
      kernel_between_captures  # also from the driver's probe of the port at boot
      "$(kernel_program)" --capture one.vcd --port "$source" --time "$(($(kernel_burst_period_ms) * 5 / 2))ms" >out 2>err ||
        test_fail "$source: status $?: $(cat err)"
      summary=$(grep ' geschrieben: ' out) || test_fail "$source: no summary: $(cat out err)"
      kernel_keep one.vcd "capture-${source//[^a-z0-9]/_}-$try.vcd"
      # Samples the writer could not take in time, dropped by the sampler (and named in the dump).
      lost=$(sed -n 's/.*Warnung: \([0-9.]*\) Abtastwerte gingen verloren.*/\1/p' err | tr -d .)
      # source, try, the dump's mean period and samples, those lost, the summary
      kernel_report capture "$source $try $(vcd_read mean-period one.vcd) ${lost:-0} $summary"
    done
  done
}

# gap_ns SUMMARY: the longest gap the capture's summary tells ("…, 12 Lücken, die längste 59,7 ms",
# "…, 1 Lücke von 850 µs"), in ns; 0 where it tells none.
gap_ns() {
  sed -n 's/.*\(die längste\|Lücke von\) \([0-9.,]*\) \(µs\|ms\|s\)$/\2 \3/p' <<<"$1" | tr -d . | tr , . |
    awk '{ print int($1 * ($2 == "s" ? 1e9 : $2 == "ms" ? 1e6 : 1e3)) } END { if (!NR) print 0 }'
}

host_main() {
  local -a runs reported
  mapfile -t runs < <(kernel_runs)
  mapfile -t reported < <(sed -n 's/^@@ capture //p' "$KERNEL_RUN/console")
  [ "${#runs[@]}" -eq "${#reported[@]}" ] ||
    test_fail "${#reported[@]} captures, but the trace holds ${#runs[@]} runs of reads: $(kernel_trace runs 1000 "$KERNEL_RUN_PAUSE_MS")"
  test_need sigrok-cli
  local i source try period samples lost copies summary first reads status data control spacing rate
  # Half a bit: an edge that a hole delays by less still leaves the decoder's samples in their bits.
  local dump placement clean hole_ns=$((52083 * KERNEL_SLOWDOWN))
  for i in "${!runs[@]}"; do
    read -r source try period samples lost summary <<<"${reported[$i]}"
    read -r first reads status data control spacing rate <<<"${runs[$i]}"
    # One status read a sample, and the one before the first that warms the way to the port; the
    # sampler, a few chunks ahead of the writer, reads on a little past the capture's time.
    [ "$data" -eq 0 ] || test_fail "$source: the capture read the data register"
    [ "$control" -eq 0 ] || test_fail "$source: the capture read the control register"
    # (The dump's samples count the lost ones too: their numbers are left out of it.)
    [ "$reads" -ge $((samples + 1)) ] || test_fail "$source: $samples samples ($lost of them lost), but only $reads reads"
    # Lost samples leave holes in the dump's time line, which its mean period spans. The dump's
    # time is the guest's clock, read after each block of reads: the reading that closes the last
    # block may come after a hold-up of the guest that no read of the port shows (none follows),
    # and the dump is then longer than its reads by up to the longest gap it tells.
    if [ "$lost" -eq 0 ]; then
      local span longest
      span=$(kernel_trace span $((first + 1)) $((first + samples)))
      longest=$(gap_ns "$summary")
      awk -v p="$period" -v n="$samples" -v span="$span" -v g="$longest" 'BEGIN {
            dump = p * n; reads = span * n / (n - 1); d = dump - reads
            exit !((d < 0 ? -d : d) <= reads / 100 || (d > 0 && d <= g + reads / 100)) }' ||
        test_fail "$source: the dump's mean period $period ns, its $samples samples' reads at the port $(awk -v s="$span" -v n="$samples" 'BEGIN { printf "%.3f", s / (n - 1) }') ns apart (the longest gap it tells $((longest / 1000)) us)"
    fi
    dump=$KERNEL_RUN/results/capture-${source//[^a-z0-9]/_}-$try.vcd
    placement=$(python3 "$KERNEL_DIR/../../bench/placement.py" "$dump" "$KERNEL_TRACE" --first-read $((first + 1)) --summary) ||
      test_fail "$source, capture $try: the dump does not fit the port's reads"
    clean=$(kernel_trace clean "$first" $((first + reads - 1)) "$hole_ns" "$dump")
    copies=$(kernel_uart_copies "$dump")
    [ "$copies" -ge "$clean" ] ||
      test_fail "$source, capture $try: $clean bursts read without a hole, but only $copies decode whole"
    echo "$source, capture $try: $copies whole copies ($clean bursts read without a hole); $rate reads/s at the port, $spacing ns apart; the dump: $period ns a sample; $summary; placement: $placement"
  done
}

kernel_test "$@"
