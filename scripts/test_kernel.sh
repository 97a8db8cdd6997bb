#!/usr/bin/env bash
# The kernel tests (tests/kernel/README.md): the real program in a guest machine with Debian's own
# kernel and its parallel-port drivers (parport_pc, ppdev, lp), whose port is the fake one preloaded
# into QEMU. Sets up what they need (QEMU, busybox-static, sigrok-cli, Xvfb, ...; the kernel package
# itself is fetched into ~/.cache/lptanalyzer and never installed), builds into build/ (or
# $LPT_BUILD_DIR), runs every tests/kernel/*_test.sh (or those named) one after the other and prints
# each one's time. Fails where a guest cannot boot, with the reason; a test that skips fails too:
# this script never passes without the guests having run.
#
# Usage: scripts/test_kernel.sh [NAME...]     e.g. scripts/test_kernel.sh capture taken
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test kernel || exit 1
scripts/build.sh -DLPT_WERROR=ON -DBUILD_TESTING=ON -DLPT_BENCH=ON || exit 1
build_dir=$(realpath "${LPT_BUILD_DIR:-build}")

# The kernel package is found through apt's lists, which a machine may not have fetched yet.
if [ -z "$(apt-cache depends linux-image-amd64 2>/dev/null)" ]; then
  if [ "$(id -u)" -eq 0 ]; then apt-get update -qq; elif command -v sudo >/dev/null; then sudo apt-get update -qq; fi
fi

# The guests' shared set-up, once: the kernel, the initramfs, KVM or TCG.
# shellcheck source=../tests/kernel/kernel_lib.sh
. tests/kernel/kernel_lib.sh
kernel_prepare "$build_dir"
trap 'rm -f "$KERNEL_INITRD"' EXIT
echo "kernel: $KERNEL_IMAGE ($KERNEL_ACCEL)"

tests=()
if [ $# -eq 0 ]; then
  tests=(tests/kernel/*_test.sh)
else
  for name in "$@"; do tests+=("tests/kernel/${name%_test}_test.sh"); done
fi
failed=()
total_start=$(date +%s)
for test in "${tests[@]}"; do
  start=$(date +%s)
  echo "=== $(basename "$test" .sh)"
  bash "$test" "$build_dir"
  status=$?
  echo "--- $(basename "$test" .sh): $([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)") in $(($(date +%s) - start)) s"
  [ "$status" -eq 0 ] || failed+=("$(basename "$test" .sh)")
done
echo "kernel tests: ${#tests[@]} in $(($(date +%s) - total_start)) s${failed[*]:+, failed: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
