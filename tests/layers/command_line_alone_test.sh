#!/usr/bin/env bash
# The command line's jobs without the emulation: the program built from the command line's library
# alone (tests/layers/command_line_alone.cpp) holds no code of the emulated PC, the analyser or the
# host, and captures and converts as the real program does.
# Usage: command_line_alone_test.sh PROGRAM
set -euo pipefail
source "$(dirname "$0")/../support/script_support.sh"
program=$1
test_need nm
work=$(mktemp -d "${TMPDIR:-/tmp}/lpt-command-line-alone.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Classes of the layers above capture/: none of their code may be in the program.
emulation=$(nm -C "$program" | grep -E ' (Machine|ConventionalMemory|PortBus|TextConsole|Pen|Screen|MouseDriver|Keyboard|Timer|HeadlessHost|SdlHost|LineInput|Analyzer)::' | head -n 5 || true)
[ -z "$emulation" ] || test_fail "the command line links emulation code: $emulation"

# A capture as a dump on the standard output, and as a recording that --vcd then converts.
LPTANALYZER_PORT=sim:0 "$program" --capture - --samples 1000 --quiet >"$work/out.vcd" 2>"$work/err" ||
  test_fail "--capture - failed: $(cat "$work/err")"
[ -n "$(vcd_read timescale "$work/out.vcd")" ] || test_fail "no dump on the standard output"
case $(vcd_read period "$work/out.vcd") in
  *" measured") ;;
  *) test_fail "the dump names no measured period: $(vcd_read period "$work/out.vcd")" ;;
esac
LPTANALYZER_PORT=sim:0 "$program" --capture "$work/rec.log" --quiet 2>"$work/err" ||
  test_fail "--capture rec.log failed: $(cat "$work/err")"
[ "$(stat -c %s "$work/rec.log")" = 65008 ] || test_fail "the recording is not 65,008 bytes"
"$program" --vcd "$work/rec.log" "$work/rec.vcd" >"$work/out" 2>"$work/err" || test_fail "--vcd failed: $(cat "$work/err")"
[ "$(vcd_read timescale "$work/rec.vcd")" = "1 us" ] || test_fail "--vcd wrote no dump at 2 us a sample"
grep -q "64.896 Abtastwerte, 2 µs je Abtastwert" "$work/out" || test_fail "--vcd said: $(cat "$work/out")"
echo "PASS: --capture and --vcd without the emulated PC"
