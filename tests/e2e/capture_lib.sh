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
