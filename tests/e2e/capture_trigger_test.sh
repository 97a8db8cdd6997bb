#!/usr/bin/env bash
# --trigger busy_raw=r --pretrigger 1000 on the signal generator: the dump's trigger comment names
# sample 1000, and the busy_raw wire (high for each burst) first rises there, at 1000 sample
# periods after #0 — the burst's start is sample 1000 of the file.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"

LPTANALYZER_PORT=sim "$BINARY" --capture burst.vcd --trigger busy_raw=r --pretrigger 1000 --quiet ||
  capture_fail "status $?"
grep -q '^   trigger at sample 1000, ' burst.vcd || capture_fail "no trigger comment for sample 1000: $(head -20 burst.vcd)"
# The unit and the measured period from the header, the first rise of busy_raw from the changes.
unit=$(awk '$1 == "$timescale" { print $2 " " $3; exit }' burst.vcd)
period=$(sed -n 's/.*one sample every \([0-9.]*\) us (measured.*/\1/p' burst.vcd)
rise=$(vcd_first_change burst.vcd busy_raw 1)
[ -n "$rise" ] || capture_fail "busy_raw never rises"
[ -n "$period" ] || capture_fail "no measured period in µs in the header"
case "$unit" in
  "100 ns") ns_per_unit=100 ;;
  "10 ns") ns_per_unit=10 ;;
  "1 ns") ns_per_unit=1 ;;
  "1 us") ns_per_unit=1000 ;;
  *) capture_fail "unexpected unit $unit" ;;
esac
# The sample at the rise: its time over the period, within half a sample of 1000.
sample=$(awk -v r="$rise" -v u="$ns_per_unit" -v p="$period" 'BEGIN { printf "%.2f", r * u / (p * 1000) }')
awk -v s="$sample" 'BEGIN { exit !(s > 999.5 && s < 1000.5) }' ||
  capture_fail "busy_raw rises at sample $sample (at #$rise, $unit, $period us a sample), not at 1000"
# Before it busy_raw was low from #0 on: the generator rests between bursts.
awk '$1 == "$var" && $5 == "busy_raw" { code = $4 } $0 == "$dumpvars" { d = 1; next } d && $0 == "0" code { ok = 1 } d && $0 == "$end" { exit !ok }' burst.vcd ||
  capture_fail "busy_raw is not low at the first sample"
echo "PASS: the burst starts at sample $sample of the dump"
