#!/usr/bin/env bash
# The time base on a parallel port through ppdev, measured with the real program on the fake
# /dev/parport0 (tests/fake_parport): for each read cost, "  EICH." in Xvfb, the calibrated time per
# sample against the port's true read time (the mean spacing of its reads, as the fake logs it),
# and the cursor readout at offset 5,080. Then how long sigrok's UART decoder takes for one
# 64,896-sample dump at 1.37 us a sample (time unit 100 ns). Prints Markdown table rows.
# Each calibration takes about 35 s; they run one after the other, so that they do not disturb
# each other. Usage: bench/measure_ppdev.sh [build dir, default build] [read costs in ns...]
# LPT_BENCH_BUSY=N runs N busy processes beside the calibrations (a user's machine is busy).
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-build}
shift || true
costs=("$@")
[ ${#costs[@]} -gt 0 ] || costs=(1000 1370 1500 2000 2600 20000)
library=$build_dir/tests/fake_parport/libfake_parport.so
if [ ! -x "$build_dir/lptanalyzer" ] || [ ! -f "$library" ]; then
  cmake --build "$build_dir" -j "$(nproc)" --target lptanalyzer fake_parport >/dev/null || exit 1
fi

busy=${LPT_BENCH_BUSY:-0}
# shellcheck source=busy_processes.sh
. bench/busy_processes.sh
busy_start "$busy"
trap busy_stop EXIT
beside=""
[ "$busy" -eq 0 ] || beside=", $busy busy processes beside it"

# pass_spacing TRACE: the mean time per read within EICH.'s passes, from the fake's trace of every
# read: the longest run of reads none more than 50 ms apart holds the passes back to back, each a
# warm-up read and 64,896 samples; the time from a pass's first sample to its last, over all passes,
# divided by their spacings (the pauses between passes left out, every hold-up inside one counted,
# as the calibration counts it).
pass_spacing() {
  python3 - "$1" <<'PY'
import sys
times = [int(line.split()[0]) for line in open(sys.argv[1]) if line[:1].isdigit() and line.split()[1] == "s"]
best, begin = (0, 0), 0
for i in range(1, len(times) + 1):
    if i == len(times) or times[i] - times[i - 1] > 50_000_000:
        best = max(best, (i - begin, begin))
        begin = i
length, first = best
span = spacings = 0
for p in range(first, first + length - 64896, 64897):
    span += times[p + 64896] - times[p + 1]
    spacings += 64895
print(f"{span / spacings:.3f} {spacings // 64895}" if spacings else "- 0")
PY
}

for cost in "${costs[@]}"; do
  trace=$(mktemp)
  line=$(PPDEV_TRACE=$trace PPDEV_READ_NS=$cost PPDEV_TOLERANCE=100 LPT_UNIFONT_HEX=${LPT_UNIFONT_HEX:-/usr/share/unifont/unifont.hex} \
    bash tests/fake_parport/ppdev_calibration_test.sh "$build_dir/lptanalyzer" "$library" 2>&1 | tail -n 1)
  if [[ $line == ok:* ]]; then
    # "ok: read cost C ns, true read time T ns, calibrated K ns (E %), cursor at offset 5080 S us (exact X us)"
    read -r true_ns calibrated error shown exact < <(sed -E 's/.*true read time ([0-9.]+) ns, calibrated ([0-9.]+) ns \(([-+0-9.]+) %\), cursor at offset 5080 ([0-9]+) us \(exact ([0-9.]+) us\)/\1 \2 \3 \4 \5/' <<<"$line")
    echo "| EICH. on ppdev, read cost $cost ns$beside: calibrated / true read time | $calibrated / $true_ns ns ($error %) | within 0.1 % |"
    read -r within passes < <(pass_spacing "$trace")
    within_error=$(awk -v c="$calibrated" -v n="$within" 'BEGIN { printf "%+.4f", (c - n) / n * 100 }')
    echo "| EICH. on ppdev, read cost $cost ns$beside: calibrated / the fake's mean time per read within the $passes passes, every hold-up counted | $calibrated / $within ns ($within_error %) | |"
    echo "| cursor readout at offset 5,080 after EICH., read cost $cost ns | $shown us (5,080 x calibrated: $exact us) | within 0.5 % |"
  else
    echo "| EICH. on ppdev, read cost $cost ns | failed: $line | |"
  fi
  rm -f "$trace"
done

# One dump of 64,896 samples at 1.37 us a sample, decoded by sigrok's UART decoder.
if command -v sigrok-cli >/dev/null 2>&1; then
  work=$(mktemp -d)
  LPTANALYZER_PORT=sim:1.37us "$build_dir/lptanalyzer" --capture "$work/dump.vcd" --quiet --trigger busy_raw=r \
    --pretrigger 100 >/dev/null 2>&1
  start=$(date +%s.%N)
  text=$(sigrok-cli -I vcd -i "$work/dump.vcd" -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data 2>/dev/null |
    sed -n 's/^uart-1: //p' | tr -d '\n')
  end=$(date +%s.%N)
  unit=$(python3 tests/support/vcd_reader.py timescale "$work/dump.vcd")
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  # The text as decoded: a read held up for tens of microseconds inside a block of 256 puts the
  # rest of that block at slightly wrong times, which can cost a byte.
  echo "| sigrok UART decode of a 64,896-sample dump at 1.37 us ($unit): \"$text\" | $seconds s | under 10 s |"
  rm -rf "$work"
fi
