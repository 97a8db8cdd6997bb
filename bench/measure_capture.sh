#!/usr/bin/env bash
# The capture without a window, measured from the outside: peak resident memory of `--capture
# out.vcd --samples N` for 1M, 10M and 100M samples (goal: under 20 MiB and flat), with the rate the
# program reports; on the unpaced signal generator (LPTANALYZER_PORT=sim:0, a fast source that
# stamps blocks of reads) with the screen's four lines and with `--lines all`, and on the generator
# paced at 100 ns a register read (sim:100ns, a slow source that stamps every read) with
# `--lines all`; and 100M through the standard output into a file. Prints Markdown table rows
# "| measurement | figure | goal |". GNU time is installed when missing (as root), else skipped.
# Usage: bench/measure_capture.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
program=$(realpath "$build_dir/lptanalyzer")
[ -x "$program" ] || { echo "missing $program (build first)" >&2; exit 1; }
if [ ! -x /usr/bin/time ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get install -y time >/dev/null 2>&1 || true
fi
if [ ! -x /usr/bin/time ]; then
  echo "| capture without a window | not measured: GNU time (/usr/bin/time) is not installed | |"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/lpt-measure-capture.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One run: "peak_kib wall_s rate" (rate as the program reports it).
run() {  # OUTPUT SAMPLES [SOURCE [OPTIONS...]]
  local output=$1 samples=$2 source=${3:-sim:0}
  shift 3 2>/dev/null || shift $#
  LPTANALYZER_PORT=$source /usr/bin/time -f '%M %e' -o "$work/time" "$program" --capture "$output" --samples "$samples" \
    "$@" >"$work/out" 2>"$work/err" || { echo "lptanalyzer failed: $(cat "$work/err")" >&2; exit 1; }
  local rate
  rate=$(sed -n 's/.*(\([0-9,.]* Mio\.\/s\)).*/\1/p' "$work/out" "$work/err" | head -1)
  echo "$(cat "$work/time") ${rate:-?}"
}

for variant in "sim:0" "sim:0 --lines all" "sim:100ns --lines all"; do
  read -r source options <<<"$variant"
  for n in 1M 10M 100M; do
    # shellcheck disable=SC2086  # the options are words
    read -r kib wall rate rest < <(run "$work/out.vcd" "$n" "$source" $options)
    mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
    echo "| \`--capture out.vcd --samples $n${options:+ $options}\`, $source: peak RSS / wall time / rate | $mib MiB / $wall s / $rate $rest | under 20 MiB, flat from 1M to 100M |"
  done
done
read -r kib wall rate rest < <(run - 100M)
mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
echo "| \`--capture - --samples 100M\` through the standard output into a file, sim:0: peak RSS / wall time / rate | $mib MiB / $wall s / $rate $rest | |"
