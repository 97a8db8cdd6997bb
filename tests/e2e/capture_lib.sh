# Support for the end-to-end tests of the capture without a window (tests/e2e/capture_*_test.sh):
# no display and no Xvfb, just the real binary in a scratch directory of its own.
#
#   source "$(dirname "$0")/capture_lib.sh"
#   capture_setup "$1"              # $BINARY, $WORK (removed at the end), cd "$WORK"
#   capture_need sigrok-cli         # skips the test (77) when a tool is missing
#   capture_fail "what went wrong"  # exit 1 with the message

capture_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

capture_skip() {
  echo "SKIP: $*" >&2
  exit 77
}

capture_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || capture_skip "$tool is not installed"
  done
}

capture_setup() {
  BINARY=$(realpath "${1:?usage: $0 LPTANALYZER_BINARY}")
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/lpt-capture-e2e.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
  cd "$WORK" || exit 1
}

# The first time (in units of the dump) at which WIRE has VALUE after #0: "" when never.
# Usage: vcd_first_change FILE WIRE VALUE
vcd_first_change() {
  awk -v wire="$2" -v value="$3" '
    $1 == "$var" && $5 == wire { code = $4 }
    /^#/ { t = substr($1, 2) }
    code != "" && $0 == value code && t != "" && t != "0" { print t; exit }' "$1"
}
