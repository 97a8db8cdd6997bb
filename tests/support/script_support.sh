# shellcheck shell=bash
# What every test script shares: one way to fail and to skip, and one reader of the dumps the
# program writes. Sourced by tests/e2e/lib.sh, tests/e2e/capture_lib.sh and what sources those.
#
#   test_fail "what went wrong"       # "FAIL: …" on stderr, exit 1; a script's test_fail_context,
#                                     # when it defines one, adds what it knows (the program's stderr)
#   test_skip "why"                   # "SKIP: …", exit 77 (ctest's SKIP_RETURN_CODE)
#   test_need TOOL...                 # skips the test when one of the tools is missing
#   vcd_read COMMAND FILE [ARGS]      # the VCD reader, tests/support/vcd_reader.py (its --help)
#   realtime_line BINARY              # the program's line about its sampling on this machine, or ""
#   joined_lines PART...              # the parts that are not empty, one a line
#
# A command that does not exist (a helper that was renamed, a tool that is missing) fails the
# test: in `[ … ] || helper "…"` it would otherwise print a line and let the test pass.

TEST_SUPPORT_DIR=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

test_fail() {
  echo "FAIL: $*" >&2
  if declare -F test_fail_context >/dev/null; then test_fail_context >&2; fi
  exit 1
}

test_skip() {
  echo "SKIP: $*" >&2
  exit 77
}

test_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || test_skip "$tool is not installed"
  done
}

vcd_read() {
  python3 "$TEST_SUPPORT_DIR/vcd_reader.py" "$@"
}

# The line the program says as its sampling threads start where this machine does not grant them
# real-time priority with locked memory (a user without the rights, one processor), as a capture
# of one sample says it; nothing where both are granted. The window and every capture without
# --quiet say it between their start-up lines and what they say later. Anything else fails.
realtime_line() {
  local said
  said=$("$1" --capture /dev/null --port sim --samples 1 2>&1 >/dev/null) ||
    test_fail "a capture of one sample failed: $said"
  said=$(without_processors_taken <<<"$said")
  case "$said" in
    "" | "lptanalyzer: Abtasten ohne "*", Lücken möglich"*"(man lptanalyzer, REAL-TIME PRIORITY)") ;;
    *) test_fail "a capture of one sample said '$said'" ;;
  esac
  printf '%s' "$said"
}

# A text without the line of a program that found its two processors sampled by another analyser:
# on a machine of two the test programs running beside a test decide whether it comes.
without_processors_taken() {
  grep -v '^lptanalyzer: Abtasten ohne Echtzeit-Priorität (die zwei Prozessoren belegt ein anderer Analysator)' || true
}

joined_lines() {
  local part
  for part in "$@"; do
    if [ -n "$part" ]; then printf '%s\n' "$part"; fi
  done
}

# Bash runs this in a subshell of its own: the script's shell is ended by a signal, so that its
# EXIT trap still cleans up.
command_not_found_handle() {
  echo "FAIL: no command '$1' (a helper that is gone, or a tool that is not installed)" >&2
  kill -TERM "$$"
  exit 127
}
