#!/usr/bin/env bash
# --trigger busy_raw=r --pretrigger 1000 on the signal generator: the dump's trigger comment names
# sample 1000, and the busy_raw wire (high for each burst) first rises at that sample's time —
# the burst's start is sample 1000 of the file.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"

LPTANALYZER_PORT=sim "$BINARY" --capture burst.vcd --trigger busy_raw=r --pretrigger 1000 --quiet ||
  test_fail "status $?"
read -r trigger_sample trigger_ns < <(vcd_read trigger burst.vcd) ||
  test_fail "no trigger comment: $(head -20 burst.vcd)"
[ "$trigger_sample" = 1000 ] || test_fail "the trigger comment names sample $trigger_sample, not 1000"
# The trigger comment names the measured time of sample 1000; busy_raw's first rise in the
# changes must be stamped with that time (a neighbour is 2 us away, the comment's three decimals
# and the unit's rounding are within 0.6 us). Sample times are the measured ones: the generator's
# reads are not exactly 2 us apart, so the time is compared, not the time over the period.
rise_ns=$(vcd_read first-change burst.vcd busy_raw 1) || test_fail "the dump cannot be read"
[ -n "$rise_ns" ] || test_fail "busy_raw never rises"
awk -v r="$rise_ns" -v t="$trigger_ns" 'BEGIN { d = r - t; if (d < 0) d = -d; exit !(d <= 600) }' ||
  test_fail "busy_raw first rises at $rise_ns ns, the trigger sample 1000 is at $trigger_ns ns"
# Before it busy_raw was low from #0 on: the generator rests between bursts.
[ "$(vcd_read initial burst.vcd busy_raw)" = 0 ] || test_fail "busy_raw is not low at the first sample"
echo "PASS: the burst starts at sample 1000 of the dump ($rise_ns ns; the trigger comment: $trigger_ns ns)"
