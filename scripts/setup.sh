#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs, when any is missing:
#   run    building and running the program (always included)
#   test   the tests and benchmarks: GoogleTest, Google Benchmark, and the tools of the
#          end-to-end tests (Xvfb with the xauth that xvfb-run needs, xdotool, screenshots,
#          strace, sigrok-cli's decoder and the xxd that turns its bytes into text)
#   clang  the release's clang (14 on Debian 12, 19 on Debian 13) and its run-time libraries
#          (libFuzzer, the sanitizers)
#   kernel the guest machine of the kernel tests (scripts/test_kernel.sh): QEMU, a static busybox
#          for its initramfs, xz and zstd for the modules of Debian 13's kernel, and the tools its
#          tests run in it (the decoder is needed there)
#   desktop the desktop guest (scripts/test_desktop.sh): QEMU, and mmdebstrap, which builds its
#          Debian 13 system from Debian's packages (with the release's keys, and the tools that
#          make a disk image of it without root: e2fsprogs's mke2fs -d)
# Usage: scripts/setup.sh [run] [test] [clang] [kernel] [desktop]
set -euo pipefail
cd "$(dirname "$0")/.."

# libsystemd-dev: sd-bus, the D-Bus client that asks RealtimeKit for real-time priority.
packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev libzip-dev libsystemd-dev unifont)
optional=()
for purpose in "$@"; do
  case "$purpose" in
    run) ;;
    test)
      packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps imagemagick python3
                 strace procps shellcheck)
      # xvfb-run, which comes with xvfb, needs xauth (a Recommends of xvfb); xxd turns the bytes
      # of sigrok-cli's parallel decoder into text, as the README's printer example does.
      packages+=(xauth xxd)
      # The stand-in for RealtimeKit on a bus of the tests' own: dbus-daemon, and Python's D-Bus.
      packages+=(dbus-daemon python3-dbus python3-gi)
      # The kernel tests' check of the initramfs's modules unpacks .xz and .zst.
      packages+=(xz-utils zstd)
      # The decoder tests skip themselves where sigrok-cli cannot be had.
      optional+=(sigrok-cli)
      ;;
    # libclang-rt-dev: the run-time libraries of the release's default clang (libclang-rt-N-dev).
    clang) packages+=(clang libclang-rt-dev) ;;
    kernel)
      packages+=(qemu-system-x86 busybox-static sigrok-cli xvfb xdotool x11-apps imagemagick python3 strace
                 procps xxd xz-utils zstd)
      ;;
    desktop) packages+=(qemu-system-x86 mmdebstrap debian-archive-keyring e2fsprogs uidmap python3) ;;
    *) echo "$0: unknown purpose '$purpose' (run, test, clang, kernel, desktop)" >&2; exit 2 ;;
  esac
done
scripts/install_missing.sh "${packages[@]}" --optional "${optional[@]}"
