#!/usr/bin/env bash
# The analyser screen in a real window: the program on the signal generator in Xvfb, zoomed in and
# a capture taken through the panel, the title frame and the panel grid checked at their pixels,
# then QUIT and exit status 0.
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: screen_test.sh LPTANALYZER_BINARY}")

# Palette colours as the window shows them.
grey='#AAAAAA'   # 7: the panel grid
cyan='#00AAAA'   # 3: the title frame
black='#000000'

shot="$E2E_DIR/screen.png"
expect_pixel() {  # X Y COLOUR WHAT
  local got
  got=$(e2e_pixel "$shot" "$1" "$2")
  [ "$got" = "$3" ] || test_fail "$4 at ($1, $2): $got, expected $3"
}

e2e_start "$binary"
sleep 1

# Zoomed out once, and a capture.
e2e_press RAST+
sleep 0.5
e2e_press START
sleep 1.5
e2e_screenshot "$shot"

# The title frame: x 50..590, y 0..16.
for xy in "50 0" "320 0" "590 0" "50 16" "590 16" "50 8" "590 8"; do
  read -r x y <<<"$xy"
  expect_pixel "$x" "$y" "$cyan" "title frame"
done
expect_pixel 49 16 "$black" "left of the title frame"
expect_pixel 591 0 "$black" "right of the title frame"
# The panel grid: outer box x 0..500, y 410..470, the divider at y 440, verticals every 50 pixels.
for xy in "0 410" "500 410" "0 470" "500 470" "250 440" "499 440" "0 425" "50 455" "450 425" \
          "500 455" "125 410" "375 470"; do
  read -r x y <<<"$xy"
  expect_pixel "$x" "$y" "$grey" "panel grid"
done
for xy in "25 412" "25 437" "25 467" "501 440" "250 471"; do
  read -r x y <<<"$xy"
  expect_pixel "$x" "$y" "$black" "inside or beside the panel"
done

# " QUIT " ends the program with status 0.
e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"
echo "ok"
