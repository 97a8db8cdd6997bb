#!/usr/bin/env bash
# Real-time priority from RealtimeKit, for a process without rights of its own (no RLIMIT_RTPRIO,
# no CAP_SYS_NICE), against a stand-in on a private bus (tests/support/fake_realtime_kit.py) that
# the program finds as its system bus:
#  - granted: both sampling threads asked at RealtimeKit's maximum (below the program's own 50),
#    with RLIMIT_RTTIME lowered to RealtimeKit's RTTimeUSecMax first; no line about the sampling
#    (the memory lock too within a desktop user's RLIMIT_MEMLOCK: the program's own mappings);
#    and a capture many times that limit long ends as it should (no SIGXCPU, no SIGKILL). Root
#    only: only a stand-in with the rights can grant it.
#  - refused, absent from the bus, no bus at all: the one line says so, beside the step of the
#    set-up that is missing.
set -u
# shellcheck source=../support/script_support.sh
. "$(dirname "$0")/../support/script_support.sh"
binary=$(realpath "${1:?usage: capture_realtime_kit_test.sh LPTANALYZER_BINARY}")
test_need dbus-daemon /usr/bin/python3 prlimit
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || test_skip "python3-dbus or python3-gi is not installed"
[ "$(nproc)" -ge 2 ] || test_skip "one processor: the program asks no real-time priority there"
fake=$(dirname "$(realpath "$0")")/../support/fake_realtime_kit.py
dir=$(mktemp -d "${TMPDIR:-/tmp}/lpt-rtkit.XXXXXX")
bus_pid=""
fake_pid=""
cleanup() {
  [ -z "$fake_pid" ] || kill "$fake_pid" 2>/dev/null
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
test_fail_context() { echo "--- stderr:"; cat "$dir/stderr" 2>/dev/null; echo "--- the stand-in's log:"; cat "$dir/kit.log" 2>/dev/null; }

# A bus of the test's own (a session bus's rules: everyone may own a name and call anyone).
address=unix:path=$dir/bus
dbus-daemon --session --nofork --nopidfile --address="$address" 2>"$dir/bus.err" &
bus_pid=$!
for _ in $(seq 100); do [ -S "$dir/bus" ] && break; sleep 0.05; done
[ -S "$dir/bus" ] || test_fail "dbus-daemon did not start"

start_kit() {  # start_kit OPTION...: the stand-in on the bus, until stop_kit
  : >"$dir/kit.log"
  # Gone before the start: the last stand-in's "ready" must not be read as this one's.
  rm -f "$dir/kit.out"
  DBUS_SESSION_BUS_ADDRESS=$address /usr/bin/python3 "$fake" "$dir/kit.log" "$@" >"$dir/kit.out" 2>"$dir/kit.err" &
  fake_pid=$!
  for _ in $(seq 100); do grep -q ready "$dir/kit.out" && return; sleep 0.05; done
  test_fail "the stand-in did not start: $(cat "$dir/kit.err")"
}
stop_kit() { kill "$fake_pid"; wait "$fake_pid" 2>/dev/null; fake_pid=""; }

# capture BUS_ADDRESS SECONDS: the program without real-time rights of its own and with a desktop
# user's lock limit (8 MB on Debian 13, less than the process maps), its system bus the one named;
# status in $status, what it said in $dir/stderr.
capture() {
  local drop=()
  # Root keeps its other rights, but not those for real-time priority and the memory lock.
  [ "$(id -u)" -ne 0 ] || drop=(setpriv "--inh-caps=-sys_nice,-ipc_lock" "--bounding-set=-sys_nice,-ipc_lock" --)
  # On two processors another test's analyser may hold them (its real-time sampling there comes
  # first, and this one would not ask): tried again while it does, for as long as another test's
  # captures last (capture_signals_test's take about 20 s).
  local until=$((SECONDS + 45))
  while [ "$SECONDS" -lt "$until" ]; do
    status=0
    DBUS_SYSTEM_BUS_ADDRESS=$1 prlimit --rtprio=0:0 --memlock=8388608:8388608 "${drop[@]}" "$binary" --capture "$dir/out.vcd" --port sim \
      --time "$2s" >"$dir/stdout" 2>"$dir/stderr" || status=$?
    grep -q 'die zwei Prozessoren belegt ein anderer Analysator' "$dir/stderr" || return 0
    sleep 0.5
  done
}
line() { grep 'Abtasten ohne Echtzeit' "$dir/stderr"; }
# The line for a user without rights: RealtimeKit's answer, then the step that is missing (which
# depends on this machine's groups and limits files, and is tested where it is made).
expect_line() {  # expect_line WHAT KIT_WORDS
  [ "$status" -eq 0 ] || test_fail "$1: status $status"
  [ "$(grep -c 'Abtasten ohne' "$dir/stderr")" -eq 1 ] || test_fail "$1: not one line about the sampling"
  line | grep -q "^lptanalyzer: Abtasten ohne Echtzeit-Priorität ($2, [^)]*), Lücken möglich; Abhilfe: .* (man lptanalyzer, REAL-TIME PRIORITY)$" ||
    test_fail "$1: the line '$(line)' does not say '$2' and the missing step"
  echo "$1: $(line)"
}

# Refused: RealtimeKit's no, told as such.
start_kit --refuse
capture "$address" 0.3
expect_line "refused" "RealtimeKit verweigert"
[ "$(grep -c '^refused ' "$dir/kit.log")" -ge 1 ] || test_fail "refused: RealtimeKit was not asked"
stop_kit

# Absent: the bus is there, nobody provides the name; and no bus at all.
capture "$address" 0.3
expect_line "absent from the bus" "RealtimeKit fehlt"
capture "unix:path=$dir/no-bus" 0.3
expect_line "no system bus" "RealtimeKit fehlt"

# Granted, within RealtimeKit's limits: its maximum priority 20 (the program's own is 50) and
# RLIMIT_RTTIME of 30 ms, a capture of 2 s through it.
if [ "$(id -u)" -ne 0 ]; then
  echo "granted: not tried (a stand-in of an ordinary user cannot grant real-time priority)"
  exit 0
fi
start_kit --max-priority 20 --rttime-max 30000
capture "$address" 2
[ "$status" -eq 0 ] || test_fail "granted: status $status (SIGXCPU is 24, SIGKILL 9: $((status - 128)))"
[ -z "$(line)" ] || test_fail "granted, but the program says '$(line)'"
grep -q 'Abtasten ohne' "$dir/stderr" && test_fail "granted, but the memory lock was not: $(cat "$dir/stderr")"
[ "$(grep -c '^granted [0-9]* 20 30000$' "$dir/kit.log")" -eq 2 ] ||
  test_fail "granted: expected two threads at priority 20 with RLIMIT_RTTIME 30000 us"
grep -q '^refused' "$dir/kit.log" && test_fail "granted: a request was refused"
samples=$(vcd_read mean-period "$dir/out.vcd" | awk "{ print \$2 }") || test_fail "granted: the dump does not read"
[ "$samples" -gt 0 ] || test_fail "granted: an empty dump"
stop_kit
echo "granted: two threads at priority 20 under RLIMIT_RTTIME 30 ms, a 2 s capture of $samples samples"
