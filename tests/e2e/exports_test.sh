#!/usr/bin/env bash
# F12 and Print Screen in a real window, pressed several times within one second with a START
# between: every press leaves a file of its own (numbered -2, -3, … within a second), the
# capture of the START in the dumps after it only, the window's title and stderr name each file
# written, and the title is the plain one again after a few seconds. Then QUIT and status 0.
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: exports_test.sh LPTANALYZER_BINARY}")

work=$(e2e_workdir)

files_of() { (cd "$work" && LC_ALL=C && shopt -s nullglob && printf '%s\n' lpt-*."$1"); }
count_of() { files_of "$1" | grep -c . ; }
# Counted anew at each look of the wait: "[ "$(count_of vcd)" -eq 3 ]" as the wait's command would
# be counted once, before the wait, and a third file written a moment later never seen.
count_is() { [ "$(count_of "$1")" -eq "$2" ]; }

e2e_start "$binary"
e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"

# Early in a second of the clock, so that the presses below most likely share its stamp.
sleep "0.$(printf '%03d' $((1000 - 10#$(date +%N | cut -c1-3))))"
e2e_key F12 Print F12 Print
before=$(e2e_region_sum "$E2E_SHOT" 0 19 640 391)
e2e_press START  # a new capture
e2e_wait_region_change 0 19 640 391 "$before" 5
e2e_key F12 Print
e2e_wait_until 5 count_is vcd 3 || test_fail "$(count_of vcd) dumps written, expected 3: $(ls -A "$work")"
e2e_wait_until 5 count_is png 3 || test_fail "$(count_of png) pictures written, expected 3: $(ls -A "$work")"

# Within one stamp the numbers run 1 (no suffix), 2, 3, … without a gap.
for ext in vcd png; do
  files_of "$ext" | python3 -c '
import re, sys, collections
numbers = collections.defaultdict(list)
for name in sys.stdin.read().split():
    m = re.fullmatch(r"lpt-(\d{8}-\d{6})(?:-(\d+))?\.(vcd|png)", name)
    if not m:
        sys.exit("unexpected name " + name)
    numbers[m.group(1)].append(int(m.group(2) or 1))
for stamp, ns in numbers.items():
    if sorted(ns) != list(range(1, len(ns) + 1)) or (len(ns) > 1 and 1 not in ns):
        sys.exit("stamp %s numbered %s" % (stamp, sorted(ns)))
' || test_fail "the .$ext names: $(files_of "$ext" | tr '\n' ' ')"
done

# The dumps in the order written (stderr): the two before START hold the same capture, the one
# after it another.
mapfile -t written < <(sed -n 's/^lptanalyzer: \(lpt-.*\) geschrieben$/\1/p' "$E2E_DIR/stderr")
[ "${#written[@]}" -eq 6 ] || test_fail "stderr names ${#written[@]} files written, expected 6"
[ "$(printf '%s\n' "${written[@]}" | sort)" = "$( (files_of vcd; files_of png) | sort)" ] ||
  test_fail "stderr names ${written[*]}, the directory holds $(ls -A "$work")"
vcds=()
for name in "${written[@]}"; do [[ $name == *.vcd ]] && vcds+=("$name"); done
samples() { vcd_read changes "$work/$1"; }  # the dump's values, which its date is not among
cmp -s <(samples "${vcds[0]}") <(samples "${vcds[1]}") || test_fail "${vcds[0]} and ${vcds[1]} (one capture) differ"
cmp -s <(samples "${vcds[1]}") <(samples "${vcds[2]}") && test_fail "${vcds[2]} holds the capture from before START"

# The title names the file written last, then turns back to the plain title.
expected_title="lptanalyzer – ${written[5]} geschrieben"
[ "$(e2e_title)" = "$expected_title" ] || test_fail "the title is '$(e2e_title)', expected '$expected_title'"
plain_title() { [ "$(e2e_title)" = lptanalyzer ]; }
e2e_wait_until 8 plain_title || test_fail "the title still reads '$(e2e_title)' after 8 s"

# " QUIT " ends the program with status 0; nothing hidden is left in the directory.
e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"
hidden=$(find "$work" -mindepth 1 -maxdepth 1 -name '.*' -printf '%f ')
[ -z "$hidden" ] || test_fail "temporary files left behind: $hidden"
echo "ok"
