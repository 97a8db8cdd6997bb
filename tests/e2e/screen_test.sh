#!/usr/bin/env bash
# The analyser screen in a real window: start the program on the signal generator in Xvfb, zoom in
# and take a capture through the panel, check the frame and the panel grid at their pixels, quit.
# Exit 77 (skipped) when the X tools are not there.
set -u
binary=${1:?usage: screen_test.sh LPTANALYZER_BINARY}
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skip: $tool missing"; exit 77; }
done
[ -f "$here/lib.sh" ] || { echo "skip: tests/e2e/lib.sh missing"; exit 77; }
# shellcheck source=lib.sh
. "$here/lib.sh"

export LPTANALYZER_SCALE=1 LPTANALYZER_PORT=sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
