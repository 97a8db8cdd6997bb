# shellcheck shell=bash
# End-to-end support for the ppdev path, sourced by tests/fake_parport/ppdev_*_test.sh: the real
# program with the fake /dev/parport0 preloaded (see README.md here), on top of tests/e2e/lib.sh
# (Xvfb, xdotool, screenshots). The title is read against LPT_UNIFONT_HEX, the glyphs the program's
# font was built from (ctest passes the build's; by default Debian's unifont.hex).
#
#   . "$(dirname "$0")/ppdev_lib.sh"
#   ppdev_setup "$@"                       # BINARY LIBRARY from the command line
#   e2e_start "$PPDEV_BINARY" "${PPDEV_SETTINGS[@]}" FAKE_PARPORT_READ_NS=2000
#   ppdev_stop_display                     # after the program has ended, before another e2e_start
#   ppdev_title_is "Logikanalysator  4 Kanäle  Druckerport /dev/parport0"
#   vcd=$(ppdev_export_vcd); vcd_read period "$vcd"; ppdev_decode_select "$vcd"
#   ppdev_measured_period_fits 1384.2 "$vcd" 1370   # a capture's measured period fits the read cost
#   ppdev_port_events                      # "open claim release close"

# shellcheck source=../e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

PPDEV_DIR=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
PPDEV_LOG="$E2E_DIR/port.log"
PPDEV_UNIFONT=${LPT_UNIFONT_HEX:-/usr/share/unifont/unifont.hex}
PPDEV_GREY='#AAAAAA'  # 7: text on the screen

# ppdev_setup BINARY LIBRARY: the program and the fake's library. PPDEV_PRELOAD is what the program
# needs to run on the fake (the library preloaded, the port's log), PPDEV_SETTINGS that and the
# port named in LPTANALYZER_PORT.
ppdev_setup() {
  [ $# -eq 2 ] || test_fail "usage: $(basename "$0") LPTANALYZER_BINARY LIBFAKE_PARPORT"
  [ -x "$1" ] || test_fail "no program at '$1'"
  [ -f "$2" ] || test_fail "no fake port library at '$2'"
  # shellcheck disable=SC2034  # for the scripts that source this
  PPDEV_BINARY=$(realpath "$1")
  PPDEV_LIBRARY=$(realpath "$2")
  # A sanitizer build's runtime wants to be the first library of the process and refuses to start
  # behind a preloaded one unless told not to check; the fake itself is built without it.
  PPDEV_PRELOAD=("LD_PRELOAD=$PPDEV_LIBRARY" "FAKE_PARPORT_LOG=$PPDEV_LOG"
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  # shellcheck disable=SC2034  # for the scripts that source this
  PPDEV_SETTINGS=("${PPDEV_PRELOAD[@]}" "LPTANALYZER_PORT=/dev/parport0")
}

# ppdev_stop_display: ends the Xvfb of the last e2e_start once the program has ended, so that the
# next e2e_start of the same script starts a fresh one and none is left behind.
ppdev_stop_display() {
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
    E2E_XVFB_PID=""
  fi
  rm -f "$E2E_DIR/display"
}


# ppdev_title_is TEXT: text row 1 shows TEXT from column 10 and nothing else, glyph for glyph (glyph
# rows 1..15; row 0 is where the title frame runs).
ppdev_title_is() {
  [ -r "$PPDEV_UNIFONT" ] || test_skip "no Unifont glyphs at $PPDEV_UNIFONT"
  command -v python3 >/dev/null 2>&1 || test_skip "no python3 to read the screen's text"
  local differences
  e2e_screenshot "$E2E_SHOT"
  differences=$(e2e_cell_patterns "$E2E_SHOT" 1 15 "$PPDEV_GREY" |
    python3 "$PPDEV_DIR/screen_text.py" "$PPDEV_UNIFONT" 1 10 "$1") ||
    test_fail "title row is not '$1': $differences"
}

# ppdev_export_vcd: F12, and the path of the dump it writes in the working directory (earlier dumps
# are removed first, so the one found is new).
ppdev_export_vcd() {
  local work vcd
  work=$(e2e_workdir)
  rm -f "$work"/lpt-*.vcd
  e2e_key F12
  for _ in $(seq 100); do
    vcd=$(find "$work" -maxdepth 1 -name 'lpt-*.vcd' | head -n 1)
    [ -n "$vcd" ] && break
    e2e_alive || test_fail "the program ended after F12"
    sleep 0.1
  done
  [ -n "$vcd" ] || test_fail "F12 wrote no lpt-*.vcd within 10 s (the directory holds: $(ls -A "$work"))"
  echo "$vcd"
}

# ppdev_read_spacing: the port's true time per read, in ns, as the fake logged it at the release:
# the mean spacing of the reads within captures, and the same with the reads the machine held up
# ("1384.498 1391.020").
ppdev_read_spacing() {
  sed -n 's/^release .*spacing_ns=\([0-9.]*\) .*held_up_ns=\([0-9.]*\).*/\1 \2/p' "$PPDEV_LOG" | tail -n 1
}

# ppdev_within VALUE EXPECTED PERCENT: VALUE lies within PERCENT % of EXPECTED.
ppdev_within() {
  awk -v v="$1" -v e="$2" -v p="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= e * p / 100) }'
}

# ppdev_measured_period_fits PERIOD VCD READ_NS: the period a dump of a capture (64,896 samples)
# measured fits a port that reads in READ_NS: no shorter than a read, and no more than 15 % longer
# (the fake's own overhead, the machine's short hold-ups) unless the dump names hold-ups that make
# up the rest or counts more than it names (a busy machine holds an ordinary thread up for
# milliseconds, and the time lost stays lost, as on a real port).
ppdev_measured_period_fits() {
  local held more
  read -r _ held more <<<"$(vcd_read gaps "$2")"
  [ -n "$more" ] || return 1
  awk -v p="$1" -v r="$3" -v held="$held" -v more="$more" -v n=64896 \
    'BEGIN { exit !(p >= r * 0.99 && (p <= r * 1.15 || more > 0 || p * n <= r * 1.15 * n + held)) }'
}

# ppdev_read_row ROW COLOUR: the text of a screen row as its cells of that colour show it.
ppdev_read_row() {
  e2e_screenshot "$E2E_SHOT"
  e2e_cell_patterns "$E2E_SHOT" "$(((${1} - 1) * 16))" 16 "$2" | python3 "$PPDEV_DIR/screen_text.py" "$PPDEV_UNIFONT" 0 --read
}

# ppdev_load_recording NAME: " LOAD" of NAME.LOG from the working directory, through its dialogue.
ppdev_load_recording() {
  local before
  before=$(e2e_region_sum "$E2E_SHOT" 0 0 640 30)
  e2e_press LOAD
  sleep 0.5
  e2e_type "$1"
  e2e_key Return
  e2e_wait_region_change 0 0 640 30 "$before" || test_fail "LOAD of $1 changed nothing in the title"
}

# ppdev_write_recording NAME: NAME.LOG in the working directory, a recording whose lines all rest.
ppdev_write_recording() {
  python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes([0xFD, 0, 0x10, 0, 0, 0xE8, 0xFD]) + bytes(65000) + bytes([0x1A]))' \
    "$(e2e_workdir)/$1.LOG"
}

# ppdev_decode_select FILE: the characters sigrok's UART decoder finds on Select (9600 8N1), one
# line; 77 when sigrok-cli is not installed.
ppdev_decode_select() {
  command -v sigrok-cli >/dev/null 2>&1 || test_skip "sigrok-cli is not installed"
  sigrok-cli -I vcd -i "$1" -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data 2>"$E2E_DIR/sigrok.err" |
    sed -n 's/^uart-1: //p' | tr -d '\n'
}

# ppdev_whole_text: " START", then F12 and the text sigrok decodes from its Select line, until a
# capture holds the whole text: a capture of 64,896 reads at 1.37 us (89 ms) is shorter than the
# port's period of 100 ms, so about one capture in three cuts its burst. (" TRIGG" would start at
# a burst, but only when the edge does not fall into one of the window's services between its
# reads, which a sanitizer build makes long.) A burst the machine held up at one of its changes
# may not decode (vcd_read bursts); a whole one it did not harm must. Returns 0 when a capture
# decoded, 1 when one with an unharmed whole burst did not, 2 when none of ten captures held an
# unharmed whole burst (a busy machine that grants no real-time priority). Sets PPDEV_VCD (the
# last dump) and PPDEV_TEXT.
ppdev_whole_text() {
  local unharmed
  for _ in $(seq 10); do
    e2e_press START
    # A capture takes 89 ms and its redraw a few more; F12 then dumps the new one.
    sleep 0.5
    PPDEV_VCD=$(ppdev_export_vcd)
    PPDEV_TEXT=$(ppdev_decode_select "$PPDEV_VCD")
    [[ $PPDEV_TEXT == *"Hallo Druckerport!"* ]] && return 0
    read -r _ unharmed _ <<<"$(vcd_read bursts "$PPDEV_VCD")"
    [ "${unharmed:-0}" -eq 0 ] || return 1
  done
  return 2
}

# ppdev_port_events: the fake's log as one line of event names ("open claim release close"), the
# program's looks at who holds the port (active) left out.
ppdev_port_events() {
  [ -f "$PPDEV_LOG" ] || return 0
  awk '$1 != "active" { printf "%s%s", sep, $1; sep = " " } END { print "" }' "$PPDEV_LOG"
}
