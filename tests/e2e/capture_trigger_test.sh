#!/usr/bin/env bash
# --trigger busy_raw=r --pretrigger 1000 on the signal generator: the dump's trigger comment names
# sample 1000, and the busy_raw wire (high for each burst) first rises at that sample's time —
# the burst's start is sample 1000 of the file.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"

LPTANALYZER_PORT=sim "$BINARY" --capture burst.vcd --trigger busy_raw=r --pretrigger 1000 --quiet ||
  capture_fail "status $?"
grep -q '^   trigger at sample 1000, ' burst.vcd || capture_fail "no trigger comment for sample 1000: $(head -20 burst.vcd)"
# The trigger comment names the measured time of sample 1000; busy_raw's first rise in the
# changes must be stamped with that time (a neighbour is 2 us away, the comment's three decimals
# and the unit's rounding are within 0.6 us). Sample times are the measured ones: the generator's
# reads are not exactly 2 us apart, so the time is compared, not the time over the period.
unit=$(awk '$1 == "$timescale" { print $2 " " $3; exit }' burst.vcd)
trigger_time=$(sed -n 's/^   trigger at sample 1000, \([0-9.]*\) \([mu]s\) after the first$/\1 \2/p' burst.vcd)
rise=$(vcd_first_change burst.vcd busy_raw 1)
[ -n "$rise" ] || capture_fail "busy_raw never rises"
[ -n "$trigger_time" ] || capture_fail "no time in the trigger comment"
case "$unit" in
  "100 ns") ns_per_unit=100 ;;
  "10 ns") ns_per_unit=10 ;;
  "1 ns") ns_per_unit=1 ;;
  "1 us") ns_per_unit=1000 ;;
  *) capture_fail "unexpected unit $unit" ;;
esac
read -r value scale <<<"$trigger_time"
trigger_ns=$(awk -v v="$value" -v s="$scale" 'BEGIN { printf "%.0f", v * (s == "ms" ? 1e6 : 1e3) }')
rise_ns=$((rise * ns_per_unit))
awk -v r="$rise_ns" -v t="$trigger_ns" 'BEGIN { d = r - t; if (d < 0) d = -d; exit !(d <= 600) }' ||
  capture_fail "busy_raw first rises at $rise_ns ns, the trigger sample 1000 is at $trigger_ns ns"
# Before it busy_raw was low from #0 on: the generator rests between bursts.
awk '$1 == "$var" && $5 == "busy_raw" { code = $4 } $0 == "$dumpvars" { d = 1; next } d && $0 == "0" code { ok = 1 } d && $0 == "$end" { exit !ok }' burst.vcd ||
  capture_fail "busy_raw is not low at the first sample"
echo "PASS: the burst starts at sample 1000 of the dump ($rise_ns ns; the trigger comment: $trigger_ns ns)"
