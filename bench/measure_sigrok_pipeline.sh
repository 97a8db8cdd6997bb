#!/usr/bin/env bash
# The user's pipeline into sigrok and the viewers: captures of the signal generator at its own pace
# (sim, 2 us a read) and at a real port's (sim:1.37us), the screen's four lines and all 17, for
# each length, into each output: the exact dump (.vcd), the dump in a unit of 1 us
# (--timescale 1us) and the sigrok session (.sr). For each file: its size, sigrok-cli's time and
# peak memory to decode the serial text (/usr/bin/time -v) and how many texts it read, PulseView's
# load time and the memory it holds beyond its own start-up (`pulseview -i FILE` under Xvfb), and
# GTKWave's. Then the live pipe of the README (--capture - --timescale 1us | sigrok-cli) for the
# longest length: the samples the program says were lost and the texts decoded.
# Prints Markdown table rows. The viewers are this bench's own: it installs them (and the time
# tool) when missing, through the project's installer.
#
# Usage: bench/measure_sigrok_pipeline.sh [build dir] [lengths, default "2 20 120"]
#        [paces, default "sim sim:1.37us"] [lines, default "screen all"] [outputs, default "vcd vcd1us sr"]
#        LPT_BENCH_VIEWERS=0 leaves PulseView and GTKWave out.
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-build}
lengths=${2:-2 20 120}
paces=${3:-sim sim:1.37us}
line_sets=${4:-screen all}
outputs=${5:-vcd vcd1us sr}
viewers=${LPT_BENCH_VIEWERS:-1}
program=$(realpath "$build_dir/lptanalyzer")
scratch=$(mktemp -d /tmp/lpt-sigrok-bench.XXXXXX)
chmod 755 "$scratch"  # the viewers run as nobody
trap 'rm -rf "$scratch"' EXIT
needed=(sigrok-cli time xvfb xauth procps util-linux)
[ "$viewers" = 1 ] && needed+=(pulseview gtkwave)
scripts/install_missing.sh "${needed[@]}" >/dev/null || exit 1

# texts FILE: the generator's texts sigrok-cli's UART decoder reads from select; its time and peak
# memory go to $scratch/time.
texts() {
  local input=(-I vcd -i "$1")
  [[ $1 == *.sr ]] && input=(-i "$1")
  /usr/bin/time -v -o "$scratch/time" sigrok-cli "${input[@]}" -P uart:rx=select:baudrate=9600:format=ascii \
    -A uart=rx-data 2>/dev/null | sed -n 's/^uart-1: \(.\)$/\1/p; s/^uart-1: $/ /p' | tr -d '\n' |
    grep -o "Hallo Druckerport!" | wc -l
}
elapsed() {  # seconds from /usr/bin/time -v's "h:mm:ss or m:ss"
  awk -F': ' '/Elapsed/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$scratch/time"
}
peak_mib() { awk -F': ' '/Maximum resident/ { printf "%.0f", $2 / 1024 }' "$scratch/time"; }

# viewer NAME ARGS...: starts the viewer under Xvfb as an ordinary user with a home of its own (no
# settings of an earlier run), waits until it has loaded the file (PulseView says "Acquisition took";
# GTKWave's memory has not grown for 3 s), and prints "SECONDS MIB" (the time to that point and
# the resident memory then); ends it after at most 600 s.
viewer() {
  local start now rss last_rss=0 steady=0 pid
  start=$(date +%s.%N)
  now=$start
  local home
  home=$(mktemp -d "$scratch/home.XXXXXX") && chown 65534:65534 "$home"
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@" >"$scratch/viewer.log" 2>&1 &
  local runner=$!
  for _ in $(seq 1 100); do
    pid=$(pgrep -n -x -P "$(pgrep -d, -P "$runner")" "$(basename "$1")" 2>/dev/null || pgrep -n -x "$(basename "$1")")
    [ -n "$pid" ] && break
    sleep 0.1
  done
  while [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    now=$(date +%s.%N)
    if grep -q "Acquisition took" "$scratch/viewer.log"; then
      sleep 1
      last_rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
      steady=15
      now=$(awk -v n="$now" 'BEGIN { printf "%.3f", n + 3 }')  # the 3 s taken off below are not waited here
      break
    fi
    if [ "${rss:-0}" -le "$((last_rss + 1024))" ]; then steady=$((steady + 1)); else steady=0; last_rss=$rss; fi
    # Without a file PulseView says nothing: its start-up is done when it stops growing.
    { [ "$1" != pulseview ] || [ $# -eq 1 ]; } && [ "$steady" -ge 15 ] && break
    [ "$(awk -v a="$now" -v b="$start" 'BEGIN { print (a - b > 600) }')" = 1 ] && break
    sleep 0.2
  done
  printf '%.1f %.0f\n' "$(awk -v a="$now" -v b="$start" 'BEGIN { print a - b - 3 }')" "$(awk -v r="$last_rss" 'BEGIN { print r / 1024 }')"
  kill "$pid" 2>/dev/null
  wait "$runner" 2>/dev/null
  sleep 1  # its Xvfb goes with it
}

if [ "$viewers" = 1 ]; then
  read -r _ pv_base <<<"$(viewer pulseview)"
  read -r _ gtk_base <<<"$(viewer gtkwave)"
  echo "PulseView alone: $pv_base MiB; GTKWave alone: $gtk_base MiB; load: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
echo "| pace | lines | s | output | samples taken | file | sigrok-cli s (% of length) | MiB | texts | PulseView s | MiB beyond start | B/sample | GTKWave s | MiB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for pace in $paces; do
  for lines in $line_sets; do
    line_args=()
    [ "$lines" = all ] && line_args=(--lines all)
    for length in $lengths; do
      for output in $outputs; do
        file="$scratch/c.${output%1us}"
        args=()
        [ "$output" = vcd1us ] && args=(--timescale 1us)
        "$program" --capture "$file" --port "$pace" "${line_args[@]}" --time "${length}s" "${args[@]}" >"$scratch/err" 2>&1
        taken=$(grep -o '[0-9.]* Abtastwerte in' "$scratch/err" | cut -d' ' -f1 | tr -d .)
        size=$(du -k "$file" | cut -f1)
        got=$(texts "$file")
        decode=$(elapsed)
        row="| $pace | $lines | $length | $output | $taken | ${size} KiB | $decode ($(awk -v d="$decode" -v l="$length" 'BEGIN { printf "%.1f", 100 * d / l }') %) | $(peak_mib) | $got |"
        # PulseView takes about 100 MB a second of an exact dump at a real port's pace: only the
        # short ones are opened.
        if [ "$viewers" = 1 ] && { [ "$output" != vcd ] || [ "$length" -le 2 ]; }; then
          read -r pv_s pv_mib <<<"$(viewer pulseview -i "$file")"
          beyond=$((pv_mib - pv_base))
          row+=" $pv_s | $beyond | $(awk -v m="$beyond" -v n="$taken" 'BEGIN { printf "%.2f", m * 1048576 / n }') |"
          # GTKWave reads dumps, not sessions.
          if [[ $file == *.vcd ]]; then
            read -r gtk_s gtk_mib <<<"$(viewer gtkwave "$file")"
            row+=" $gtk_s | $gtk_mib |"
          else
            row+=" - | - |"
          fi
        else
          row+=" - | - | - | - | - |"
        fi
        echo "$row"
        rm -f "$file"
      done
    done
  done
done

# The README's live pipe at each pace, for the longest length.
longest=${lengths##* }
for pace in $paces; do
  "$program" --capture - --port "$pace" --time "${longest}s" --timescale 1us 2>"$scratch/pipe.err" |
    sigrok-cli -I vcd -i - -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data 2>/dev/null |
    sed -n 's/^uart-1: \(.\)$/\1/p; s/^uart-1: $/ /p' | tr -d '\n' >"$scratch/pipe.txt"
  lost=$(grep -o '[0-9.]* Abtastwerte gingen verloren' "$scratch/pipe.err" | cut -d' ' -f1 | tr -d .)
  echo "live pipe $pace ${longest}s --timescale 1us: ${lost:-0} samples lost, $(grep -o "Hallo Druckerport!" "$scratch/pipe.txt" | wc -l) of about $((longest * 10)) texts; $(tail -n 1 "$scratch/pipe.err")"
done
