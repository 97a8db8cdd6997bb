# shellcheck shell=bash
# Support for the end-to-end tests of the capture without a window (tests/e2e/capture_*_test.sh):
# no display and no Xvfb, just the real binary in a scratch directory of its own.
#
#   . "$(dirname "$0")/capture_lib.sh"
#   capture_setup "$1"              # $BINARY, $WORK (removed at the end), cd "$WORK"
#   test_need sigrok-cli            # skips the test (77) when a tool is missing
#   test_fail "what went wrong"     # exit 1 with the message (tests/support/script_support.sh)
#   vcd_read trigger burst.vcd      # the dump's parts (tests/support/vcd_reader.py)
#   capture_unharmed all.vcd        # $WHOLE_BURSTS, $UNHARMED_SERIAL, $UNHARMED_PRINTER
#   capture_lasts all.vcd 700000000 # the dump ends no earlier than 700 ms after its first sample

# shellcheck source=../support/script_support.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_support.sh"

capture_setup() {
  # shellcheck disable=SC2034  # for the scripts that source this
  BINARY=$(realpath "${1:?usage: $0 LPTANALYZER_BINARY}")
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/lpt-capture-e2e.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
  cd "$WORK" || exit 1
}

# capture_input FILE: sigrok-cli's arguments that read FILE: a session (.sr) opens by itself, a
# dump goes through the VCD input.
capture_input() {
  if [[ $1 == *.sr ]]; then printf '%s\n' -i "$1"; else printf '%s\n' -I vcd -i "$1"; fi
}

# capture_decode_uart DUMP: the text sigrok-cli's UART decoder reads on the wire `select` (9600 8N1),
# as the generator sends it. capture_decode_parallel DUMP [CLOCK]: the bytes its parallel decoder
# reads on d0..d7, clocked by the strobe's falling edge at the pin (nstrobe), as a printer takes
# them, or by another wire's (nack: the printer's answer, while the byte still stands), turned into
# text as the README's printer example does it (xxd).
capture_decode_uart() {
  local input
  mapfile -t input < <(capture_input "$1")
  sigrok-cli "${input[@]}" -P uart:rx=select:baudrate=9600:format=ascii -A uart=rx-data 2>sigrok.err | capture_uart_text
}

# capture_uart_text: the characters of the UART decoder's annotations on the standard input, one
# line ("uart-1: H" a character; the blank of the text is the line with nothing after ": ").
capture_uart_text() {
  sed -n 's/^uart-1: \(.\)$/\1/p; s/^uart-1: $/ /p' | tr -d '\n'
}

capture_decode_parallel() {
  local channels="clk=${2:-nstrobe}:clock_edge=falling" bit input
  for bit in 0 1 2 3 4 5 6 7; do channels+=":d$bit=d$bit"; done
  mapfile -t input < <(capture_input "$1")
  sigrok-cli "${input[@]}" -P "parallel:$channels" -A parallel=items 2>sigrok.err |
    sed -n 's/^parallel-1: //p' | xxd -r -p
}

# capture_unharmed DUMP: how many of the generator's bursts the dump holds whole (WHOLE_BURSTS),
# and how many of them a decoder must read because the machine did not hold the sampling up at one
# of their changes: UNHARMED_SERIAL for the text on select, UNHARMED_PRINTER for the bytes on
# nstrobe and d0..d7 ("-" where the dump lacks those wires).
capture_unharmed() {
  local counts
  counts=$(vcd_read bursts "$1") || test_fail "no bursts read from $1"
  # shellcheck disable=SC2034  # for the scripts that source this
  read -r WHOLE_BURSTS UNHARMED_SERIAL UNHARMED_PRINTER UNHARMED_PRINTER_BY_NACK <<<"$counts"
}

# capture_lasts DUMP NS: the dump ends no earlier than NS after its first sample.
capture_lasts() {
  local end
  end=$(vcd_read end "$1") || test_fail "no end of $1"
  [ "${end%.*}" -ge "$2" ] || test_fail "$1 ends at $end ns, expected at least $2 ns: $(tail -n 3 "$1")"
}

# capture_count TEXT: how many times the generator's text stands in TEXT.
capture_count() {
  grep -o "Hallo Druckerport!" <<<"$1" | wc -l
}
