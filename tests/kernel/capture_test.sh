#!/usr/bin/env bash
# --capture in the guest through Debian's real drivers: through /dev/parport0 (ppdev, parport_pc)
# and through io:0x379 (the program's own inb, which QEMU passes to the same port). A capture of
# two and a half bursts' time decodes with sigrok's UART decoder to whole copies of the fake's
# serial text (at the fake's slowed pace, kernel_lib.sh), and the dump is the fake's: the trace
# holds one status read for each of its samples (and one before the first), spaced as the dump's
# measured mean period says. The guest still stops itself now and then for longer than a bit (the
# host may be busy), so up to three captures a source, until one holds a whole copy.
#
#   bash tests/kernel/capture_test.sh BUILD_DIR
set -u
# shellcheck source=kernel_lib.sh
. "$(dirname "$0")/kernel_lib.sh"

SOURCES=(/dev/parport0 io:0x379)
TRIES=3

guest_main() {
  local source try copies summary lost
  for source in "${SOURCES[@]}"; do
    copies=0
    for try in $(seq "$TRIES"); do
      "$(kernel_program)" --capture one.vcd --port "$source" --time "$(($(kernel_burst_period_ms) * 5 / 2))ms" >out 2>err ||
        test_fail "$source: status $?: $(cat err)"
      summary=$(grep ' geschrieben: ' out) || test_fail "$source: no summary: $(cat out err)"
      copies=$(guest_copies one.vcd)
      # Samples the writer could not take in time, dropped by the sampler (and named in the dump).
      lost=$(sed -n 's/.*Warnung: \([0-9.]*\) Abtastwerte gingen verloren.*/\1/p' err | tr -d .)
      # source, try, the dump's mean period and samples, those lost, the whole copies, the summary
      kernel_report capture "$source $try $(vcd_read mean-period one.vcd) ${lost:-0} $copies $summary"
      [ "$copies" -gt 0 ] && break
    done
    [ "$copies" -gt 0 ] || test_fail "$source: no whole copy of the text in $TRIES captures"
  done
}

# guest_copies DUMP: the whole copies of the text that sigrok's UART decoder finds on Select.
guest_copies() {
  sigrok-cli -I vcd -i "$1" -P "uart:rx=select:baudrate=$(kernel_baud):format=ascii" -A uart=rx-data 2>/dev/null |
    sed -n 's/^uart-1: //p' | tr -d '\n' | grep -o 'Hallo Druckerport!' | wc -l
}

host_main() {
  local -a runs reported
  mapfile -t runs < <(kernel_trace runs)
  mapfile -t reported < <(sed -n 's/^@@ capture //p' "$KERNEL_RUN/console")
  [ "${#runs[@]}" -eq "${#reported[@]}" ] ||
    test_fail "${#reported[@]} captures, but the trace holds ${#runs[@]} runs of reads: $(kernel_trace runs 1000)"
  local i source try period samples lost copies reads status data control first last spacing rate summary
  for i in "${!runs[@]}"; do
    read -r source try period samples lost copies summary <<<"${reported[$i]}"
    read -r reads status data control first last spacing rate <<<"${runs[$i]}"
    # One status read a sample, and the one before the first that warms the way to the port.
    [ "$data" -eq 0 ] && [ "$control" -eq 0 ] || test_fail "$source: the capture read data or control registers"
    [ "$reads" -eq $((samples + lost + 1)) ] ||
      test_fail "$source: $samples samples and $lost lost, but the port saw $reads reads"
    # Lost samples leave holes in the dump's time line, which its mean period spans.
    [ "$lost" -gt 0 ] ||
      awk -v p="$period" -v s="$spacing" 'BEGIN { d = p - s; if (d < 0) d = -d; exit !(d <= s / 100) }' ||
      test_fail "$source: the dump's mean period $period ns, the port's reads $spacing ns apart"
    echo "$source, capture $try: $copies whole copies; $rate reads/s at the port, $spacing ns apart; the dump: $period ns a sample; the program: $summary"
  done
}

kernel_test "$@"
