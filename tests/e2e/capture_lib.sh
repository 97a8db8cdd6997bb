# shellcheck shell=bash
# Support for the end-to-end tests of the capture without a window (tests/e2e/capture_*_test.sh):
# no display and no Xvfb, just the real binary in a scratch directory of its own.
#
#   . "$(dirname "$0")/capture_lib.sh"
#   capture_setup "$1"              # $BINARY, $WORK (removed at the end), cd "$WORK"
#   test_need sigrok-cli            # skips the test (77) when a tool is missing
#   test_fail "what went wrong"     # exit 1 with the message (tests/support/script_support.sh)
#   vcd_read trigger burst.vcd      # the dump's parts (tests/support/vcd_reader.py)

# shellcheck source=../support/script_support.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_support.sh"

capture_setup() {
  # shellcheck disable=SC2034  # for the scripts that source this
  BINARY=$(realpath "${1:?usage: $0 LPTANALYZER_BINARY}")
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/lpt-capture-e2e.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
  cd "$WORK" || exit 1
}

# capture_decode_uart DUMP: the text sigrok-cli's UART decoder reads on the wire `select` (9600 8N1),
# as the generator sends it. capture_decode_parallel DUMP [CLOCK]: the bytes its parallel decoder
# reads on d0..d7, clocked by the strobe's falling edge at the pin (nstrobe), as a printer takes
# them, or by another wire's (nack: the printer's answer, while the byte still stands).
capture_decode_uart() {
  sigrok-cli -I vcd -i "$1" -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data 2>sigrok.err |
    sed -n 's/^uart-1: \(.\)$/\1/p; s/^uart-1: $/ /p' | tr -d '\n'
}

capture_decode_parallel() {
  local channels="clk=${2:-nstrobe}:clock_edge=falling" bit
  for bit in 0 1 2 3 4 5 6 7; do channels+=":d$bit=d$bit"; done
  sigrok-cli -I vcd -i "$1" -P "parallel:$channels" -A parallel=items 2>sigrok.err |
    python3 -c 'import sys; print(bytes.fromhex("".join(l.split(": ")[1].strip() for l in sys.stdin if ": " in l)).decode("latin-1"), end="")'
}

# capture_count TEXT: how many times the generator's text stands in TEXT.
capture_count() {
  grep -o "Hallo Druckerport!" <<<"$1" | wc -l
}
