#!/usr/bin/env bash
# The guest machine of the kernel tests (tests/kernel) at the generator's own pace: the fake's text
# at 9600 baud, a burst every 100 ms. Captures of one second through Debian's real ppdev and
# through io:0x379, status lines and --lines all: the reads a second the port saw (the fake's
# trace), the dump's period, and the whole copies of the serial text (sigrok's UART decoder) and of
# the printer transfer (its parallel decoder, clocked by nAck) that decode from each, against the
# bursts the port was read through without a hole of half a bit. Prints one table row a capture.
# Needs what scripts/test_kernel.sh sets up (it fetches the kernel into the cache).
#
# Usage: bench/measure_kernel_guest.sh [build dir, default build]
set -u
KERNEL_SLOWDOWN=1
# shellcheck source=../tests/kernel/kernel_lib.sh
. "$(dirname "$0")/../tests/kernel/kernel_lib.sh"

WAYS=("/dev/parport0 status" "io:0x379 status" "/dev/parport0 all" "io:0x379 all")
CAPTURES=3

guest_main() {
  local way source lines try
  for way in "${WAYS[@]}"; do
    read -r source lines <<<"$way"
    for try in $(seq "$CAPTURES"); do
      kernel_between_captures  # also from the driver's probe of the port at boot
      if [ "$lines" = all ]; then
        "$(kernel_program)" --capture one.vcd --port "$source" --lines all --time 1s --quiet || test_fail "$way: status $?"
      else
        "$(kernel_program)" --capture one.vcd --port "$source" --time 1s --quiet || test_fail "$way: status $?"
      fi
      kernel_keep one.vcd "bench-$try-${source//[^a-z0-9]/_}-$lines.vcd"
      kernel_report capture "$source $lines $try"
    done
  done
}

host_main() {
  test_need sigrok-cli xxd
  local -a runs reported
  mapfile -t runs < <(kernel_runs)
  mapfile -t reported < <(sed -n 's/^@@ capture //p' "$KERNEL_RUN/console")
  [ "${#runs[@]}" -eq "${#reported[@]}" ] || test_fail "${#reported[@]} captures, ${#runs[@]} runs of reads"
  echo "| capture of 1 s in the guest ($KERNEL_ACCEL, the fake at 9600 baud) | reads/s at the port | the dump's period | whole copies decoded / bursts read without a hole |"
  echo "|---|---|---|---|"
  local i source lines try first reads status data rate dump period copies clean
  for i in "${!reported[@]}"; do
    read -r source lines try <<<"${reported[$i]}"
    read -r first reads status data _ _ rate <<<"${runs[$i]}"
    dump=$KERNEL_RUN/results/bench-$try-${source//[^a-z0-9]/_}-$lines.vcd
    period=$(vcd_read mean-period "$dump" | cut -d' ' -f1)
    if [ "$lines" = all ]; then
      copies="serial $(kernel_uart_copies "$dump"), printer $(kernel_printer_copies "$dump")"
      # Half of nAck's pulse, which the printer's decoder is clocked by.
      clean=$(kernel_trace clean "$first" $((first + reads - 1)) 26042)
    else
      copies="serial $(kernel_uart_copies "$dump")"
      clean=$(kernel_trace clean "$first" $((first + reads - 1)) 52083)
    fi
    echo "| $source, $lines lines, #$try | $rate ($status status, $data data reads) | $period ns | $copies / $clean |"
  done
}

kernel_test "${1:-build}"
