#!/usr/bin/env bash
# Alt+Enter in a real window on a display larger than the window (1280 x 1024, scale 1), where no
# window manager grants full screen (Xvfb has none): the window and the picture stay as they are,
# after one Alt+Enter and after the second, pixel for pixel; the pointer still reaches the panel
# (QUIT ends with status 0).
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: full_screen_test.sh LPTANALYZER_BINARY}")

geometry() { xdotool getwindowgeometry "$E2E_WINDOW" | sed -n 's/ *Geometry: //p'; }
# Every pixel of the window but the live state of the inputs (row 28 from column 65, y 432..447,
# x 512..639), which follows the signal generator on its own.
picture_sum() {  # SHOT
  echo "$(e2e_region_sum "$1" 0 0 640 432) $(e2e_region_sum "$1" 0 432 512 16) $(e2e_region_sum "$1" 0 448 640 32)"
}
same_picture() {  # SHOT WHAT
  local size
  size=$(identify -format '%wx%h' "$1")
  [ "$size" = 640x480 ] || test_fail "$2: the window's picture is $size"
  [ "$(picture_sum "$1")" = "$reference" ] || test_fail "$2: the picture differs from the one before (see $1)"
}

E2E_SCREEN=1280x1024x24
e2e_start "$binary"
e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"
sleep 0.5
[ "$(geometry)" = 640x480 ] || test_fail "the window is $(geometry) at scale 1"
e2e_screenshot "$E2E_DIR/before.png"
reference=$(picture_sum "$E2E_DIR/before.png")

e2e_key alt+Return
sleep 1  # the window watches its size for a while: time for it to go wrong
e2e_screenshot "$E2E_DIR/once.png"
[ "$(geometry)" = 640x480 ] || test_fail "after one Alt+Enter the window is $(geometry)"
same_picture "$E2E_DIR/once.png" "after one Alt+Enter"

e2e_key alt+Return
sleep 1
e2e_screenshot "$E2E_DIR/twice.png"
[ "$(geometry)" = 640x480 ] || test_fail "after two Alt+Enter the window is $(geometry)"
same_picture "$E2E_DIR/twice.png" "after two Alt+Enter"

e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"
echo "ok"
