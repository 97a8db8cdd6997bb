# shellcheck shell=bash
# End-to-end test support, sourced by tests/e2e/*_test.sh: the real program in its own Xvfb, driven
# with xdotool like a person at the window, looked at through screenshots.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_start "$1"                  # Xvfb, the program (scale 1, signal generator), its window
#   E2E_SCREEN=1280x1024x24         # before e2e_start: the size of Xvfb's screen
#   E2E_LAUNCH=(strace -f ...)      # before e2e_start: a command the program is started through
#   E2E_ARGS=(--port sim:20us)      # before e2e_start: the program's own arguments
#   e2e_title; e2e_program_pid      # the window's title; the program's process
#   e2e_stderr; e2e_realtime_line   # what the program said; its line about the sampling ("" where
#                                   # real-time priority is granted: realtime_line)
#   e2e_press START                 # a panel button by its label (panel_buttons.sh); e2e_press QUIT 2
#                                   # in a window of scale 2
#   e2e_click 100 200               # window-relative pixel, left button (e2e_click X Y 3: right): the
#                                   # trace area and whatever is no button
#   e2e_type "abc"; e2e_key Return  # text and xdotool key names
#   e2e_screenshot shot.png; c=$(e2e_pixel shot.png 10 20)   # "#RRGGBB"
#   e2e_count_colour shot.png 0 0 640 16 '#AAAAAA'           # pixels of a colour in a rectangle
#   e2e_wait_region_change 0 19 640 391 "$sum"                # until a redraw has changed them
#   e2e_close_window                # what the window manager's close button sends
#   e2e_wait_exit 10; echo "$E2E_STATUS"
#
# test_fail, test_skip and test_need (tests/support/script_support.sh) end a test; a failure shows
# the program's stderr. A machine without Xvfb or xdotool skips the test (exit 77, ctest's
# SKIP_RETURN_CODE). Everything
# started here is stopped when the test script ends (EXIT trap; call e2e_cleanup if you set your own).
# Xvfb starts once and serves every e2e_start of a script, one program after the other.
# E2E_KEEP=DIR copies the test's files (screenshots, output, working directory) there at the end.

# shellcheck source=../support/script_support.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_support.sh"
# shellcheck source=panel_buttons.sh
. "$(dirname "${BASH_SOURCE[0]}")/panel_buttons.sh"

E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/lpt-e2e.XXXXXX")
E2E_XVFB_PID=""
E2E_PID=""
E2E_WINDOW=""
E2E_STATUS=""
E2E_SCREEN=${E2E_SCREEN:-1024x768x24}
E2E_LAUNCH=()
E2E_ARGS=()

# What test_fail adds to its message: the program's stderr.
test_fail_context() {
  if [ -s "$E2E_DIR/stderr" ]; then
    echo "--- the program's stderr:"
    cat "$E2E_DIR/stderr"
  fi
}

e2e_cleanup() {
  if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
  fi
  if [ -n "$E2E_XVFB_PID" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
    kill "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
  fi
  if [ -n "${E2E_KEEP:-}" ]; then cp -r "$E2E_DIR" "$E2E_KEEP"; fi
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

test_need Xvfb xdotool

# Xvfb on a display it chooses itself (-displayfd): no race with other servers for a number.
# -noreset: the server otherwise resets whenever its last client leaves, and the window search
# below connects and leaves every 0.1 s while the program starts; on a busy machine the program's
# connection then fell into a reset and was dropped (no display, or an X error on its window).
e2e_start_xvfb() {
  if [ -n "$E2E_XVFB_PID" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then return 0; fi
  Xvfb -displayfd 3 -screen 0 "$E2E_SCREEN" -nolisten tcp -noreset 3>"$E2E_DIR/display" 2>"$E2E_DIR/xvfb.log" &
  E2E_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$E2E_DIR/display" ] && break
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || test_fail "Xvfb did not start: $(cat "$E2E_DIR/xvfb.log")"
    sleep 0.1
  done
  [ -s "$E2E_DIR/display" ] || test_fail "Xvfb did not report its display"
  DISPLAY=":$(tr -d '[:space:]' <"$E2E_DIR/display")"
  export DISPLAY
}

# e2e_start BINARY [VAR=value ...]: the program in Xvfb with scale 1 and the signal generator
# (extra settings override these; VAR= empties one), started through E2E_LAUNCH if set, the working
# directory $E2E_DIR/work; waits for its window.
e2e_start() {
  local binary=$1
  shift
  [ -x "$binary" ] || test_fail "no program at '$binary'"
  binary=$(realpath "$binary")  # the program runs in its own working directory
  if [ -z "${E2E_REALTIME_LINE+set}" ]; then E2E_REALTIME_LINE=$(realtime_line "$binary") || exit 1; fi
  e2e_start_xvfb
  mkdir -p "$E2E_DIR/work"
  (
    cd "$E2E_DIR/work" || exit 1
    unset SDL_VIDEODRIVER
    # SIGINT and SIGQUIT at their ordinary action, as a terminal's shell starts a program: a
    # script's background job has them ignored, and the program keeps an ignored stop signal.
    exec env --default-signal=INT,QUIT LPTANALYZER_SCALE=1 LPTANALYZER_PORT=sim SDL_AUDIODRIVER=dummy "$@" "${E2E_LAUNCH[@]}" "$binary" "${E2E_ARGS[@]}" \
      >"$E2E_DIR/stdout" 2>"$E2E_DIR/stderr"
  ) &
  E2E_PID=$!
  for _ in $(seq 200); do
    E2E_WINDOW=$(xdotool search --onlyvisible --name '^lptanalyzer$' 2>/dev/null | head -n 1)
    [ -n "$E2E_WINDOW" ] && break
    if ! e2e_alive; then
      E2E_STATUS=0
      wait "$E2E_PID" || E2E_STATUS=$?
      E2E_PID=""
      test_fail "the program ended (status $E2E_STATUS) before its window appeared"
    fi
    sleep 0.1
  done
  [ -n "$E2E_WINDOW" ] || test_fail "no window named lptanalyzer within 20 s"
  # No window manager runs in Xvfb: the keyboard focus is given by hand.
  xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || true
}

# The program's working directory (files it writes land here).
e2e_workdir() { echo "$E2E_DIR/work"; }

# The window's title (as window managers show it: _NET_WM_NAME, UTF-8).
e2e_title() { xdotool getwindowname "$E2E_WINDOW" 2>/dev/null; }

# The program's process id: the one started, or its child when E2E_LAUNCH forks (strace).
e2e_program_pid() {
  if [ ${#E2E_LAUNCH[@]} -eq 0 ]; then
    echo "$E2E_PID"
  else
    pgrep -P "$E2E_PID" -x lptanalyzer | head -n 1
  fi
}

e2e_alive() { [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; }

# e2e_move X Y: the pointer to window pixel (X, Y). A pointer that stands there already is left
# alone: mousemove --sync waits for a motion and would hang on it until xdotool gives up.
e2e_move() {
  # shellcheck disable=SC2034  # WINDOW .. HEIGHT: set by xdotool's --shell output, kept local
  local X Y WINDOW SCREEN WIDTH HEIGHT left top
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")" || test_fail "no geometry of the window"
  left=$X top=$Y
  eval "$(xdotool getmouselocation --shell)" || test_fail "no pointer position"
  [ "$X" -eq $((left + $1)) ] && [ "$Y" -eq $((top + $2)) ] && return 0
  xdotool mousemove --sync --window "$E2E_WINDOW" "$1" "$2" || test_fail "mousemove $1 $2"
}

# e2e_click X Y [BUTTON]: press and release there (real input events through XTEST).
e2e_click() {
  e2e_move "$1" "$2"
  xdotool click "${3:-1}" || test_fail "click at $1 $2"
}

# e2e_press LABEL [SCALE]: a click on the panel button LABEL (TRIGG, START, …, QUIT, EMPTY1 …
# EMPTY8; panel_buttons.sh) of a window at that scale (default 1).
e2e_press() {
  local at=${E2E_BUTTONS[$1]:-} scale=${2:-1} x y
  [ -n "$at" ] || test_fail "no panel button '$1' (the panel has ${!E2E_BUTTONS[*]})"
  read -r x y <<<"$at"
  e2e_click $((x * scale)) $((y * scale))
}

# e2e_type TEXT: the text, key by key.
e2e_type() {
  xdotool type --delay 30 -- "$1" || test_fail "type '$1'"
}

# e2e_key NAME...: keys by their X names (Return, Escape, BackSpace, F12, Print, alt+Return ...).
e2e_key() {
  xdotool key --delay 30 -- "$@" || test_fail "key $*"
}

# e2e_screenshot FILE: the window's picture as PNG.
e2e_screenshot() {
  if command -v import >/dev/null 2>&1; then
    import -window "$E2E_WINDOW" "$1" 2>/dev/null || test_fail "screenshot failed"
  elif command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1; then
    xwd -silent -id "$E2E_WINDOW" | convert xwd:- "$1" || test_fail "screenshot failed"
  else
    test_skip "no screenshot tool (ImageMagick)"
  fi
}

# e2e_pixel FILE X Y: the colour at (X, Y) of a screenshot as #RRGGBB.
e2e_pixel() {
  command -v convert >/dev/null 2>&1 || test_skip "no ImageMagick convert"
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1 |
    tr '[:lower:]' '[:upper:]'
}

# e2e_region_sum FILE X Y W H: a checksum of the pixels of that rectangle of a screenshot.
e2e_region_sum() {
  command -v convert >/dev/null 2>&1 || test_skip "no ImageMagick convert"
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# e2e_count_colour FILE X Y W H COLOUR: how many pixels of that rectangle have COLOUR (#RRGGBB).
e2e_count_colour() {
  command -v convert >/dev/null 2>&1 || test_skip "no ImageMagick convert"
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- 2>/dev/null |
    awk -v colour="$6" 'index(toupper($0), toupper(colour)) { n++ } END { print n + 0 }'
}

# e2e_cell_patterns FILE TOP HEIGHT COLOUR: the 80 text cells (8 pixels wide) of the strip of
# HEIGHT pixel rows from row TOP, one line per cell from column 1: a string of 0 and 1, row by
# row, 1 where the pixel has COLOUR. Equal glyphs in the same colour give equal strings.
e2e_cell_patterns() {
  command -v convert >/dev/null 2>&1 || test_skip "no ImageMagick convert"
  convert "$1" -crop "640x${3}+0+${2}" +repage -depth 8 txt:- 2>/dev/null | awk -v colour="$4" '
    /^#/ { next }
    {
      split($1, at, /[,:]/)
      cell = int(at[1] / 8)
      bits[cell] = bits[cell] (index(toupper($0), toupper(colour)) ? "1" : "0")
    }
    END { for (c = 0; c < 80; c++) print bits[c] }'
}

# e2e_wait_region_change X Y W H SUM [SECONDS]: takes screenshots (to $E2E_SHOT) until the
# rectangle no longer has checksum SUM and two shots in a row agree on it, so a redraw is over;
# fails after SECONDS (default 10).
E2E_SHOT="$E2E_DIR/current.png"
e2e_wait_region_change() {
  local limit=${6:-10} previous="" now
  for _ in $(seq $((limit * 10))); do
    e2e_alive || test_fail "the program ended while a redraw was awaited"
    e2e_screenshot "$E2E_SHOT"
    now=$(e2e_region_sum "$E2E_SHOT" "$1" "$2" "$3" "$4")
    if [ "$now" != "$5" ] && [ "$now" = "$previous" ]; then
      return 0
    fi
    previous=$now
    sleep 0.1
  done
  test_fail "the screen at ${3}x${4}+${1}+${2} did not change within $limit s"
}

# e2e_need_strace: skips the test (77) where strace is missing or cannot trace (no ptrace).
e2e_need_strace() {
  test_need strace
  strace -qq -e trace=none true 2>/dev/null || test_skip "strace cannot trace here (no ptrace)"
}

# e2e_panel_drawn [SCALE]: the command panel's corners, (0, 410) and (500, 470) of the screen, are
# drawn in grey: the first redraw has come. SCALE (default 1) is the window's.
e2e_panel_drawn() {
  local scale=${1:-1}
  e2e_screenshot "$E2E_SHOT"
  [ "$(e2e_pixel "$E2E_SHOT" 0 $((410 * scale)))" = "#AAAAAA" ] &&
    [ "$(e2e_pixel "$E2E_SHOT" $((500 * scale)) $((470 * scale)))" = "#AAAAAA" ]
}

# e2e_wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; false after
# SECONDS.
e2e_wait_until() {
  local limit=$1
  shift
  for _ in $(seq $((limit * 10))); do
    "$@" && return 0
    e2e_alive || return 1
    sleep 0.1
  done
  return 1
}

# e2e_close_window: WM_DELETE_WINDOW to the program's window, as a window manager's close button
# sends it (xdotool's windowclose destroys the window instead, which no program survives).
E2E_X11_WINDOW=$(dirname "${BASH_SOURCE[0]}")/../../bench/x11_window.py
e2e_close_window() {
  command -v python3 >/dev/null 2>&1 || test_skip "no python3 to send the close request"
  python3 "$E2E_X11_WINDOW" close "$E2E_WINDOW" || test_fail "could not send WM_DELETE_WINDOW"
}

# e2e_wait_exit [SECONDS]: waits for the program to end (default 10 s) and sets E2E_STATUS to its
# exit status; a program still running then fails the test.
e2e_wait_exit() {
  local limit=${1:-10}
  for _ in $(seq $((limit * 20))); do
    e2e_alive || break
    sleep 0.05
  done
  e2e_alive && test_fail "the program did not end within $limit s"
  E2E_STATUS=0
  wait "$E2E_PID" || E2E_STATUS=$?
  E2E_PID=""
}

# The program's output once it has ended.
e2e_stdout() { cat "$E2E_DIR/stdout"; }
# Without the line that only the other test programs beside it decide (without_processors_taken).
e2e_stderr() { without_processors_taken <"$E2E_DIR/stderr"; }
# The program's line about its sampling on this machine (realtime_line), or nothing: what the
# window says at its start after the lines about its settings and source.
e2e_realtime_line() {
  [ -n "${E2E_REALTIME_LINE+set}" ] || test_fail "e2e_realtime_line before e2e_start"
  printf '%s' "$E2E_REALTIME_LINE"
}
