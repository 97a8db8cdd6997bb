#!/usr/bin/env bash
# Decoding under load: `lptanalyzer --capture - --time 2s` on the fake /dev/parport0 at 1.37 us a
# read, piped into sigrok-cli's UART decoder, with 0, 15 and 30 busy processes beside it (busy shell
# loops), at real-time priority as granted to root and at ordinary priority (the same capture as the
# user nobody, who is granted none). Five captures each: how many of the generator's texts sent
# wholly within a capture (a burst whose busy_raw rise and fall both lie in the dump) come out of
# the decoder whole, and the capture's own word on gaps. Prints Markdown table rows.
# Usage: bench/measure_decode_under_load.sh [build dir, default build] [busy counts, default "0 15 30"]
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-build}
loads=${2:-0 15 30}
program=$(realpath "$build_dir/lptanalyzer")
library=$(realpath "$build_dir/tests/fake_parport/libfake_parport.so")
reader=$(realpath tests/support/vcd_reader.py)
scratch=$(mktemp -d /tmp/lpt-decode-load.XXXXXX)
chmod 777 "$scratch"
# shellcheck source=busy_processes.sh
. bench/busy_processes.sh
trap 'busy_stop; rm -rf "$scratch"' EXIT

# bursts DUMP: how many bursts lie wholly in the dump (busy_raw high from a rise to a fall).
bursts() {
  python3 "$reader" changes "$1" | awk '$2 == "busy_raw" { if ($3 == 1 && NR > 1) up = 1; else if ($3 == 0 && up) { n++; up = 0 } } END { print n + 0 }'
}

for busy in $loads; do
  busy_start "$busy"
  for mode in realtime ordinary; do
    as=()
    [ "$mode" = ordinary ] && as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    sent=0 decoded=0 gaps="" 
    for run in 1 2 3 4 5; do
      dump="$scratch/$busy-$mode-$run.vcd"
      "${as[@]}" env LD_PRELOAD="$library" FAKE_PARPORT_READ_NS=1370 \
        "$program" --capture - --port /dev/parport0 --time 2s >"$dump" 2>"$dump.err"
      whole=$(bursts "$dump")
      text=$(sigrok-cli -I vcd -i "$dump" -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data 2>/dev/null |
        sed -n 's/^uart-1: \(.\)$/\1/p; s/^uart-1: $/ /p' | tr -d '\n')
      copies=$(grep -o "Hallo Druckerport!" <<<"$text" | wc -l)
      [ "$copies" -gt "$whole" ] && copies=$whole
      sent=$((sent + whole))
      decoded=$((decoded + copies))
      gaps+="$(sed -n '/Abtastwerte/s/.*), \(.*Lücke.*\)/\1/p' "$dump.err" | head -1); "
    done
    echo "| decoding, fake port at 1.37 us, $busy busy processes, $mode priority | $decoded of $sent texts sent wholly within 5 captures of 2 s decoded whole (gaps: ${gaps%; }) | every text where real-time priority is granted |"
  done
  busy_stop
done
