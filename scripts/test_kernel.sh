#!/usr/bin/env bash
# The kernel tests (tests/kernel/README.md): the real program in a guest machine with Debian's own
# kernel and its parallel-port drivers (parport_pc, ppdev, lp), whose port is the fake one preloaded
# into QEMU. The kernel is Debian 12's (LPT_KERNEL_RELEASE=bookworm: 6.1) or 13's (trixie: 6.12),
# by default that of the host's release. Sets up what they need (QEMU, busybox-static, sigrok-cli,
# Xvfb, ...; the kernel package itself is fetched through a private apt list into
# ~/.cache/lptanalyzer by scripts/debian_kernel.sh and never installed), builds into build/ (or
# $LPT_BUILD_DIR), runs every tests/kernel/*_test.sh (or those named), a few at a time
# (LPT_KERNEL_JOBS, at most 3), and prints each one's output and time. Fails where a guest cannot boot, with the reason; a test that skips fails too:
# this script never passes without the guests having run.
#
# Usage: [LPT_KERNEL_RELEASE=bookworm|trixie] scripts/test_kernel.sh [NAME...]
#        e.g. LPT_KERNEL_RELEASE=trixie scripts/test_kernel.sh capture taken
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
scripts/setup.sh test kernel || exit 1
scripts/build.sh -DLPT_WERROR=ON -DBUILD_TESTING=ON -DLPT_BENCH=ON || exit 1
build_dir=$(realpath "${LPT_BUILD_DIR:-build}")

# The guests' shared set-up, once: the kernel, the initramfs, KVM or TCG.
# shellcheck source=../tests/kernel/kernel_lib.sh
. tests/kernel/kernel_lib.sh
kernel_prepare "$build_dir"
echo "kernel: Debian $KERNEL_RELEASE, $KERNEL_IMAGE ($KERNEL_ACCEL)"

tests=()
if [ $# -eq 0 ]; then
  tests=(tests/kernel/*_test.sh)
else
  for name in "$@"; do tests+=("tests/kernel/${name%_test}_test.sh"); done
fi
# A few guests at a time (each keeps two or three of the host's processors busy), every test's
# output printed whole when it ends.
jobs=${LPT_KERNEL_JOBS:-$(($(nproc) / 4))}
[ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le 3 ] || jobs=3
logs=$(mktemp -d "${TMPDIR:-/tmp}/lpt-kernel-logs.XXXXXX")
trap 'rm -f "$KERNEL_INITRD"; rm -rf "$logs"' EXIT
run_one() {  # TEST: its output in $logs/NAME.log, its status and seconds in $logs/NAME.status
  local name start
  name=$(basename "$1" .sh)
  start=$(date +%s)
  bash "$1" "$build_dir" >"$logs/$name.log" 2>&1
  echo "$? $(($(date +%s) - start))" >"$logs/$name.status"
}
failed=()
total_start=$(date +%s)
running=0
for test in "${tests[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$test" &
  running=$((running + 1))
done
wait
for test in "${tests[@]}"; do
  name=$(basename "$test" .sh)
  echo "=== $name"
  cat "$logs/$name.log"
  read -r status seconds <"$logs/$name.status"
  echo "--- $name: $([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)") in $seconds s"
  [ "$status" -eq 0 ] || failed+=("$name")
done
echo "kernel tests: ${#tests[@]} in $(($(date +%s) - total_start)) s, $jobs at a time${failed[*]:+; failed: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
