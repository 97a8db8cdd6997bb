#!/usr/bin/env bash
# The analyser screen in a real window: start the program on the signal generator in Xvfb, zoom in
# and take a capture through the panel, check the frame and the panel grid at their pixels, quit.
# Exit 77 (skipped) when the X tools are not there.
set -u
binary=$(realpath "${1:?usage: screen_test.sh LPTANALYZER_BINARY}")
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skip: $tool missing"; exit 77; }
done
if [ -f "$here/lib.sh" ]; then
  # shellcheck source=lib.sh
  . "$here/lib.sh"
fi

# The harness functions this script uses; where the shared harness does not provide them, these
# plain versions stand in.
if ! declare -F e2e_start >/dev/null; then
  command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 ||
    { echo "skip: ImageMagick missing"; exit 77; }
  e2e_start() {  # BINARY: Xvfb on a free display, the program in it, wait for its window
    local d
    for d in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] || break; done
    Xvfb ":$d" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    E2E_XVFB=$!
    export DISPLAY=":$d"
    local i
    for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    "$1" >"$work/stdout" 2>"$work/stderr" &
    E2E_PID=$!
    for i in $(seq 100); do
      E2E_WINDOW=$(xdotool search --onlyvisible --name '^lptanalyzer$' 2>/dev/null | head -1)
      [ -n "$E2E_WINDOW" ] && { sleep 1; return 0; }
      kill -0 "$E2E_PID" 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  e2e_click() {  # X Y in window pixels
    xdotool mousemove --window "$E2E_WINDOW" "$1" "$2"
    sleep 0.1
    xdotool mousedown 1
    sleep 0.05
    xdotool mouseup 1
  }
  e2e_screenshot() { import -window "$E2E_WINDOW" "$1"; }
  e2e_pixel() {  # FILE X Y: the colour as six lower-case hex digits
    convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | tr 'A-F' 'a-f'
  }
  e2e_wait_exit() {  # the program's exit status, or 124 when it does not end within 10 s
    local i
    for i in $(seq 100); do
      if ! kill -0 "$E2E_PID" 2>/dev/null; then
        wait "$E2E_PID"
        return $?
      fi
      sleep 0.1
    done
    kill "$E2E_PID" 2>/dev/null
    return 124
  }
  e2e_cleanup() {
    [ -n "${E2E_PID:-}" ] && kill "$E2E_PID" 2>/dev/null
    [ -n "${E2E_XVFB:-}" ] && kill "$E2E_XVFB" 2>/dev/null
    rm -rf "$work"
  }
fi

export LPTANALYZER_SCALE=1 LPTANALYZER_PORT=sim
work=$(mktemp -d)
trap 'if declare -F e2e_cleanup >/dev/null; then e2e_cleanup; fi; rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

# Palette colours as the window shows them.
grey=aaaaaa   # 7, frame of the panel
cyan=00aaaa   # 3, title frame
black=000000

expect_pixel() {  # FILE X Y COLOUR WHAT
  local got
  got=$(e2e_pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$5 at ($2, $3): $got, expected $4"
}

e2e_start "$binary" || fail "the window did not appear"

# Button centres in the upper row: " RAST+" is button 9, " START" button 2.
e2e_click 425 425
sleep 0.5
e2e_click 75 425
sleep 1.5
e2e_screenshot "$work/screen.png" || fail "no screenshot"

# The title frame, x 50..590, y 0..16.
for xy in "50 0" "320 0" "590 0" "50 16" "590 16" "50 8" "590 8"; do
  expect_pixel "$work/screen.png" $xy "$cyan" "title frame"
done
expect_pixel "$work/screen.png" 49 16 "$black" "left of the title frame"
# The panel grid: outer box, divider at y 440, verticals every 50 pixels.
for xy in "0 410" "500 410" "0 470" "500 470" "250 440" "499 440" "0 425" "50 455" "450 425" "500 455" \
          "125 410" "375 470"; do
  expect_pixel "$work/screen.png" $xy "$grey" "panel grid"
done
for xy in "25 412" "25 437" "25 467" "501 440" "250 471"; do
  expect_pixel "$work/screen.png" $xy "$black" "inside or beside the panel"
done

# " QUIT " ends the program with status 0.
e2e_click 75 455
e2e_wait_exit
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after QUIT"
echo "ok"
