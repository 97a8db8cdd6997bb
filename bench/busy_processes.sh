# shellcheck shell=bash
# Busy processes beside a measurement, sourced by the bench scripts: a user's machine has other
# work on it, and the figures that count are also taken with some of it.
#
#   . bench/busy_processes.sh
#   busy_start 15; trap busy_stop EXIT; ...; busy_stop

BUSY_PIDS=()

busy_start() {  # COUNT: that many more processes, each spinning on whatever core it gets
  local _
  for _ in $(seq "$1"); do
    sh -c 'while :; do :; done' &
    BUSY_PIDS+=($!)
  done
}

busy_stop() {
  [ ${#BUSY_PIDS[@]} -eq 0 ] || kill "${BUSY_PIDS[@]}" 2>/dev/null
  BUSY_PIDS=()
  return 0
}
