#!/usr/bin/env bash
# The edge trigger in a real window, on the signal generator: zoomed out until the whole capture
# is on the screen, " TRIGG" takes a capture that begins in the generator's burst, three times;
# then ESC ends the program with status 0.
#
# The generator rests between its bursts (bit 7 low) and raises bit 7 for the 23.3 ms of each
# burst, once every 100 ms; within a burst bits 4..6 change at least every 0.42 ms. The trigger
# reads its reference at the click and fires on the next change of bits 4..7: from the rest that
# is the burst's start, within a burst the next change inside it. Either way the first sample
# has bit 7 high. Only a reference read in the last 0.26 ms of a burst, after its last inner
# change, fires on the burst's end; the capture then begins in the rest, and the next burst
# comes 76.7 ms later, 3.29 burst lengths.
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: trigger_test.sh LPTANALYZER_BINARY}")

red='#AA0000'   # 4: bit 7


# The runs of trace positions (band x 640 + x) whose bit 7 is drawn, one "first last" a line: the
# row 18 above each baseline lies within the bit-7 bar (20 to 16 above) and below every other.
bit7_runs() {  # SHOT
  local band
  for band in 0 1 2 3 4 5 6 7; do
    convert "$1" -crop "640x1+0+$((50 * (band + 1) - 18))" +repage -depth 8 txt:- 2>/dev/null |
      awk -v band="$band" -v colour="$red" '
        /^#/ { next }
        index(toupper($0), colour) { split($1, at, /[,:]/); print band * 640 + at[1] }'
  done | awk 'NR == 1 { first = last = $1; next }
              $1 == last + 1 { last = $1; next }
              { print first, last; first = last = $1 }
              END { if (NR) print first, last }'
}

e2e_start "$binary"
e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"

# " RAST+" four times: stride 16, so position p shows image offset 16 p and the 64,896 samples
# (offsets 16..64,911) fill positions 1..4,056, the first at x 1 of the top band. Each click is
# waited for on the zoom readout, row 27 from column 65.
for _ in 2 4 8 16; do  # the stride after each click
  before=$(e2e_region_sum "$E2E_SHOT" 512 416 128 16)
  e2e_press RAST+
  e2e_wait_region_change 512 416 128 16 "$before"
done

# TRIGG and the redraw after it; `runs`, and `first` and `last` of the first run, describe it.
# The generator is exact to its 2 us grid, so two captures taken at the same point of a burst can
# look the same at this zoom: a START first, at an arbitrary point of the generator's period, makes
# sure that the redraw after TRIGG is a change of the picture that can be waited for.
trigger_capture() {
  local before
  before=$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)
  e2e_press START
  e2e_wait_region_change 0 19 640 391 "$before"
  before=$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)
  e2e_press TRIGG
  e2e_wait_region_change 0 19 640 391 "$before"
  runs=$(bit7_runs "$E2E_SHOT")
  [ -n "$runs" ] || test_fail "the capture after TRIGG shows no burst at all"
  read -r first last <<<"$(head -n 1 <<<"$runs")"
}

for capture in 1 2 3; do
  trigger_capture
  if [ "$first" -ne 1 ]; then
    # Rest from the first sample until a burst 3.29 burst lengths on (the sampling pace of a
    # busy machine varies, so the bounds are wide): it fired on a burst's end. Such a trigger is
    # right but says little; one more is taken, and that one must begin in a burst.
    length=$((last - first + 1))
    if [ $(((first - 1) * 10)) -lt $((length * 25)) ] || [ $(((first - 1) * 10)) -gt $((length * 40)) ]; then
      test_fail "capture $capture after TRIGG begins neither in a burst nor at a burst's end:" \
        "bit 7 high in positions $(tr '\n' ',' <<<"$runs")"
    fi
    trigger_capture
  fi
  [ "$first" -eq 1 ] ||
    test_fail "capture $capture after TRIGG does not begin in a burst: bit 7 high in positions" \
      "$(tr '\n' ',' <<<"$runs")"
  # The first sample in full: the bar from 20 to 16 above the top baseline.
  [ "$(e2e_count_colour "$E2E_SHOT" 1 30 1 5 "$red")" -eq 5 ] ||
    test_fail "capture $capture: the first sample's bit-7 bar is not whole"
  # A burst lasts 23.3 ms, 729 positions of 32 us; the capture may begin within it.
  [ "$last" -le 760 ] || test_fail "capture $capture: bit 7 high from position 1 to $last"
done

# ESC in the main loop ends the program with status 0.
e2e_key Escape
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after ESC"
echo "ok"
