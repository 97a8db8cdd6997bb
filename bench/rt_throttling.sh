# shellcheck shell=bash
# The kernel's real-time throttling for a measurement, sourced by the bench scripts: set to Debian
# 12's value (sched_rt_runtime_us 950000 of 1000000) for the run and put back afterwards. With
# real-time group scheduling (cgroup v1) the root group holds a runtime of its own, and the
# system-wide value cannot go below it: the group first, the system after (and back the other way).
# Only root can change it; as anybody else the runs take the system as it is.
#
#   . bench/rt_throttling.sh
#   throttling_set 950000; trap throttling_restore EXIT; echo "$THROTTLING"

THROTTLING_FILE=/proc/sys/kernel/sched_rt_runtime_us
THROTTLING_ORIGINAL=$(cat "$THROTTLING_FILE")
THROTTLING_GROUP_FILE=
for f in /sys/fs/cgroup/cpu/cpu.rt_runtime_us /sys/fs/cgroup/cpu,cpuacct/cpu.rt_runtime_us; do
  if [ -f "$f" ]; then THROTTLING_GROUP_FILE=$f; break; fi
done
THROTTLING_GROUP_ORIGINAL=$([ -z "$THROTTLING_GROUP_FILE" ] || cat "$THROTTLING_GROUP_FILE")
THROTTLING_AS_IS="as the system has it ($THROTTLING_ORIGINAL of $(cat /proc/sys/kernel/sched_rt_period_us) us)"
# shellcheck disable=SC2034  # for the scripts that source this
THROTTLING=$THROTTLING_AS_IS

throttling_set() {  # RUNTIME_US, or "keep"
  local runtime=$1
  if [ "$(id -u)" = 0 ] && [ "$runtime" != keep ] && [ "$runtime" != "$THROTTLING_ORIGINAL" ]; then
    if [ -n "$THROTTLING_GROUP_FILE" ] && [ "$THROTTLING_GROUP_ORIGINAL" -gt "$runtime" ]; then
      echo "$runtime" >"$THROTTLING_GROUP_FILE" 2>/dev/null || true
    fi
    if echo "$runtime" >"$THROTTLING_FILE" 2>/dev/null; then
      # shellcheck disable=SC2034  # for the scripts that source this
      THROTTLING="sched_rt_runtime_us $runtime (was $THROTTLING_ORIGINAL)"
    fi
  fi
}

throttling_restore() {
  # shellcheck disable=SC2034
  THROTTLING=$THROTTLING_AS_IS
  if [ "$(cat "$THROTTLING_FILE")" != "$THROTTLING_ORIGINAL" ]; then echo "$THROTTLING_ORIGINAL" >"$THROTTLING_FILE" || true; fi
  if [ -n "$THROTTLING_GROUP_FILE" ] && [ "$(cat "$THROTTLING_GROUP_FILE")" != "$THROTTLING_GROUP_ORIGINAL" ]; then
    echo "$THROTTLING_GROUP_ORIGINAL" >"$THROTTLING_GROUP_FILE" || true
  fi
}
