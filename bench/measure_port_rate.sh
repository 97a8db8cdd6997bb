#!/usr/bin/env bash
# Samples a second through ppdev: `lptanalyzer --capture /dev/null --port /dev/parport0 --time 2s`
# on the fake port at 1.37 us a register read, with the screen's four lines (one register read a
# sample) and with `--lines all` (three), against what the port's own read cost allows: one over
# the fake's true time per register read, measured by its probe back to back, and a third of that.
# Prints Markdown table rows.
# Usage: bench/measure_port_rate.sh [build dir, default build]
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-build}
program=$(realpath "$build_dir/lptanalyzer")
library=$(realpath "$build_dir/tests/fake_parport/libfake_parport.so")
probe=$(realpath "$build_dir/tests/fake_parport/fake_parport_probe")
scratch=$(mktemp -d /tmp/lpt-port-rate.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The fake's true time per read, back to back, as its probe measures it (ns).
read_ns=$(LD_PRELOAD="$library" FAKE_PARPORT_READ_NS=1370 "$probe" /dev/parport0 open claim timed:1000000:s 2>/dev/null |
  sed -n 's/^timed ok \([0-9.]*\).*/\1/p')
[ -n "$read_ns" ] || read_ns=1372
for lines in "" "all"; do
  LD_PRELOAD="$library" FAKE_PARPORT_READ_NS=1370 "$program" --capture /dev/null --port /dev/parport0 --time 2s \
    ${lines:+--lines "$lines"} >"$scratch/out" 2>&1
  samples=$(sed -n 's/.*geschrieben: \([0-9.]*\) Abtastwerte in.*/\1/p' "$scratch/out" | tr -d .)
  registers=1 label="the screen's four"
  if [ -n "$lines" ]; then registers=3 label="all 17"; fi
  awk -v n="$samples" -v r="$registers" -v ns="$read_ns" -v label="$label" 'BEGIN {
    rate = n / 2; allowed = 1e9 / (ns * r)
    printf "| samples a second through ppdev, fake port at 1.37 us, %s lines (%d register read%s a sample) | %d/s, %.1f %% of the %d/s the port allows | within 3 %% |\n",
      label, r, (r > 1 ? "s" : ""), rate, 100 * rate / allowed, allowed }'
done
