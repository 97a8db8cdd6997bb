# shellcheck shell=bash
# The command panel's buttons by label, each at the centre of its box, in window pixels at scale 1
# (sourced by lib.sh; e2e_press clicks them). The panel is two rows of ten boxes, 50 pixels wide
# from x 0 to 500 (src/analyzer/screen_layout.h); ButtonAt (src/shell/main_loop.cpp) gives the upper
# row y 410 to 440 the first ten labels, the lower row y 441 to 470 "DIR", " QUIT " and eight
# empty boxes, which act as QUIT. tests/shell/panel_buttons_test.cpp holds this table against
# ButtonAt and the labels.
# shellcheck disable=SC2034  # used by lib.sh
declare -gA E2E_BUTTONS=(
  [TRIGG]="25 425"
  [START]="75 425"
  [LOAD]="125 425"
  [SAVE]="175 425"
  [UP]="225 425"
  [DOWN]="275 425"
  [ZEIT]="325 425"
  [EICH.]="375 425"
  [RAST+]="425 425"
  [RAST-]="475 425"
  [DIR]="25 455"
  [QUIT]="75 455"
  [EMPTY1]="125 455"
  [EMPTY2]="175 455"
  [EMPTY3]="225 455"
  [EMPTY4]="275 455"
  [EMPTY5]="325 455"
  [EMPTY6]="375 455"
  [EMPTY7]="425 455"
  [EMPTY8]="475 455"
)
