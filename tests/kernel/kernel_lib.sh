# shellcheck shell=bash
# The guest machine of the kernel tests (README.md here): Debian's own kernel with its parport,
# parport_pc, ppdev and lp drivers in QEMU, whose parallel port passes through to the fake port
# (tests/fake_parport) preloaded into QEMU itself. So the guest's real driver reads the fake's
# waveform, and the fake's trace records every read that reaches the port.
#
# A test is one script that runs twice: on the host it boots a guest with itself as the guest's
# test, in the guest (LPT_IN_GUEST=1) it runs its guest part there, in the host's root file system
# (read-only over virtio-9p: the program of the build, bash, sigrok-cli, Xvfb; the program writes
# to a tmpfs); then the host part checks what the guest reported on its serial console, and the
# files it kept (a second, writable share, /tmp/results in the guest), against the fake's trace.
#
#   . "$(dirname "$0")/kernel_lib.sh"
#   guest_main() { ...; kernel_report copies 3; }     # in the guest
#   host_main() { kernel_result copies; ... }         # on the host, after the guest powered off
#   kernel_test "$@"                                   # BUILD_DIR on the host
#
# The host part's helpers: kernel_result NAME (the words the guest reported), KERNEL_TRACE (the
# fake's trace), KERNEL_RUN (the run's folder, the kept files in results/). The guest's:
# kernel_report NAME VALUE..., kernel_keep FILE NAME,
# kernel_program (the build's lptanalyzer), kernel_probe (the fake's plain ppdev client, which
# runs on the real driver as well), kernel_users (two users, one in group lp), kernel_lp (loads lp).
#
# The kernel comes from Debian: the package that linux-image-amd64 depends on in the release that
# LPT_KERNEL_RELEASE names (bookworm: 6.1, trixie: 6.12), by default the host's own, fetched through
# a private apt list and unpacked into the cache once a version (scripts/debian_kernel.sh); never
# installed. KVM is used only where a guest boots with it within KERNEL_KVM_DEADLINE seconds
# (kernel_accel), else TCG.

# shellcheck source=../support/script_support.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_support.sh"

KERNEL_DIR=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
# shellcheck source=../../scripts/debian_kernel.sh
. "$KERNEL_DIR/../../scripts/debian_kernel.sh"
KERNEL_KVM_DEADLINE=${KERNEL_KVM_DEADLINE:-15}
# The fake's cost of one register read: a bus cycle of an ISA port. QEMU's own way to the fake (a
# guest's I/O instruction, the device model, an ioctl) comes on top of it.
KERNEL_READ_NS=${KERNEL_READ_NS:-1000}
# How many times slower than the generator's the fake's waveform runs: the text at 9600 / N baud,
# a burst every N × 100 ms. A guest under TCG stops itself for 0.1 to 0.4 ms at each of its timer
# ticks (and for milliseconds where the host is busy): at 9600 baud (a bit is 104 us) nearly every
# frame would fall into such a hole, at 960 baud few do. bench/measure_kernel_guest.sh measures the
# guest at the generator's own pace.
KERNEL_SLOWDOWN=${KERNEL_SLOWDOWN:-10}
# Captures one after another are told apart in the trace by the pause between them: the guest
# waits KERNEL_BETWEEN_MS before each (kernel_between_captures; the first apart from the reads of
# the driver's probe of the port at boot), and a run of reads ends at a
# pause over KERNEL_RUN_PAUSE_MS (kernel_runs). The start of the next capture alone may follow the
# last one's reads within 300 ms; a busy host stops a guest for tens of milliseconds, on two
# processors beside busy processes for a few hundred, not for a second.
KERNEL_BETWEEN_MS=2500
KERNEL_RUN_PAUSE_MS=1000
# The modules the guest loads at boot: virtio-9p for the host's files, the port's drivers; each with
# those it needs, as their own .modinfo names them (the package has no modules.dep), where the
# kernel does not have them built in (6.12 builds virtio in, 6.1 has it as modules). The printer
# driver lp comes along but is loaded only by the tests that want it beside the port (kernel_lp).
KERNEL_MODULES=(virtio_pci 9pnet_virtio 9p parport_pc ppdev)
KERNEL_LATER_MODULES=(lp)

# --- on the host --------------------------------------------------------------------------------

# kernel_release: the Debian release whose kernel the guest boots: LPT_KERNEL_RELEASE, else the
# host's own.
kernel_release() {
  if [ -n "${LPT_KERNEL_RELEASE:-}" ]; then
    echo "$LPT_KERNEL_RELEASE"
    return
  fi
  local codename
  codename=$(. /etc/os-release 2>/dev/null && [ "${ID:-}" = debian ] && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || test_fail "the host is no Debian with a release name: name the guest's in LPT_KERNEL_RELEASE (bookworm, trixie)"
  echo "$codename"
}

# kernel_fetch: sets KERNEL_ROOT (the unpacked package in the cache), KERNEL_IMAGE and
# KERNEL_MODULE_DIR for KERNEL_RELEASE; fails with the reason where apt cannot have it.
kernel_fetch() {
  debian_kernel_fetch "$KERNEL_RELEASE" || test_fail "no kernel of Debian's $KERNEL_RELEASE"
  KERNEL_ROOT=$DEBIAN_KERNEL_ROOT
  KERNEL_IMAGE=$DEBIAN_KERNEL_IMAGE
  KERNEL_MODULE_DIR=$DEBIAN_KERNEL_MODULES
}

# kernel_modules_index: KERNEL_MODULE_FILE, every module's file by its name (as the kernel names
# it: "-" is "_"), and KERNEL_BUILTIN, the modules the kernel has built in (modules.builtin).
kernel_modules_index() {
  declare -gA KERNEL_MODULE_FILE=() KERNEL_BUILTIN=()
  local path name
  while read -r path; do
    name=$(basename "$path")
    name=${name%%.ko*}
    KERNEL_MODULE_FILE[${name//-/_}]=$path
  done < <(find "$KERNEL_MODULE_DIR/kernel" -name '*.ko' -o -name '*.ko.xz' -o -name '*.ko.zst')
  if [ -f "$KERNEL_MODULE_DIR/modules.builtin" ]; then
    while read -r path; do
      name=$(basename "$path" .ko)
      KERNEL_BUILTIN[${name//-/_}]=1
    done <"$KERNEL_MODULE_DIR/modules.builtin"
  fi
}

# kernel_module_add TREE ORDER NAME: the module, plain (unpacked where the package has it as .xz or
# .zst, which busybox's insmod cannot load), in TREE/modules, after those it needs; each module's
# name appended to TREE/modules/ORDER after those it needs. Built-in modules are skipped.
kernel_module_add() {
  local tree=$1 order=$2 name=${3//-/_} file needs need
  [ -z "${KERNEL_BUILTIN[$name]:-}" ] || return 0
  [ ! -e "$tree/modules/$name.ko" ] || return 0
  file=${KERNEL_MODULE_FILE[$name]:-}
  [ -n "$file" ] || test_fail "the kernel has no module $name, neither as a file nor built in"
  case $file in
    *.xz) xz -dc "$file" ;;
    *.zst) zstd -qdc "$file" ;;
    *) cat "$file" ;;
  esac >"$tree/modules/$name.ko" || test_fail "cannot unpack $file"
  # What it needs: "depends=a,b" among the NUL-separated strings of its .modinfo.
  needs=$(tr '\0' '\n' <"$tree/modules/$name.ko" | sed -n 's/^depends=//p' | head -n 1)
  for need in ${needs//,/ }; do kernel_module_add "$tree" "$order" "$need"; done
  echo "$name" >>"$tree/modules/$order"
}

# kernel_initramfs FILE: busybox-static, init.sh and the modules, as a gzipped cpio archive.
kernel_initramfs() {
  local tree module
  tree=$(mktemp -d "${TMPDIR:-/tmp}/lpt-initramfs.XXXXXX")
  mkdir -p "$tree/bin" "$tree/modules" "$tree/proc" "$tree/sys" "$tree/dev" "$tree/host"
  cp /bin/busybox "$tree/bin/busybox" || test_fail "no /bin/busybox (Debian package busybox-static)"
  "$tree/bin/busybox" --list | grep -vx busybox | while read -r applet; do ln -s busybox "$tree/bin/$applet"; done
  cp "$KERNEL_DIR/init.sh" "$tree/init"
  chmod +x "$tree/init"
  kernel_modules_index
  : >"$tree/modules/order"
  for module in "${KERNEL_MODULES[@]}"; do kernel_module_add "$tree" order "$module"; done
  for module in "${KERNEL_LATER_MODULES[@]}"; do kernel_module_add "$tree" later "$module"; done
  (cd "$tree" && find . | "$tree/bin/busybox" cpio -o -H newc 2>/dev/null | gzip -1) >"$1"
  rm -rf "$tree"
}

# kernel_qemu ACCEL FAKE_SETTING... -- KERNEL_ARGUMENT...: QEMU's command line, to be run with the
# fake preloaded and the settings given (env).
kernel_qemu() {
  local accel=$1 fake=()
  shift
  while [ "$1" != -- ]; do fake+=("$1"); shift; done
  shift
  KERNEL_COMMAND=(env LD_PRELOAD="$KERNEL_FAKE" "${fake[@]}"
    qemu-system-x86_64 -nodefaults -no-user-config -machine pc -accel "$accel" -smp 2 -m 1024
    -display none -serial stdio -monitor none -no-reboot
    -kernel "$KERNEL_IMAGE" -initrd "$KERNEL_INITRD"
    -append "console=ttyS0 quiet loglevel=1 panic=-1 tsc=reliable $*"
    -fsdev "local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap"
    -device "virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot"
    -fsdev "local,id=results,path=$KERNEL_RUN/results,security_model=none"
    -device "virtio-9p-pci,fsdev=results,mount_tag=results"
    -chardev "parallel,id=lp0,path=/dev/parport0" -device "isa-parallel,chardev=lp0")
}

# kernel_prepare BUILD_DIR: the program and the fake built there, the kernel, the initramfs, and
# the accelerator (KERNEL_ACCEL: kvm where a guest boots with it in time, else tcg; LPT_KERNEL_ACCEL
# chooses). Exported, so that the tests of one run share them.
kernel_prepare() {
  test_need qemu-system-x86_64 apt-cache apt-get dpkg-deb gzip xz zstd flock
  KERNEL_BUILD=$(realpath "$1")
  KERNEL_FAKE=$KERNEL_BUILD/tests/fake_parport/libfake_parport.so
  [ -x "$KERNEL_BUILD/lptanalyzer" ] || test_fail "no program in $KERNEL_BUILD"
  [ -f "$KERNEL_FAKE" ] || test_fail "no fake port library in $KERNEL_BUILD"
  KERNEL_INITRD_MADE=""
  [ -n "${KERNEL_RELEASE:-}" ] || KERNEL_RELEASE=$(kernel_release) || exit 1
  if [ -z "${KERNEL_INITRD:-}" ]; then
    kernel_fetch
    KERNEL_INITRD=$(mktemp "${TMPDIR:-/tmp}/lpt-initramfs.XXXXXX.gz")
    KERNEL_INITRD_MADE=$KERNEL_INITRD
    kernel_initramfs "$KERNEL_INITRD"
  fi
  [ -n "${KERNEL_ACCEL:-}" ] || KERNEL_ACCEL=${LPT_KERNEL_ACCEL:-$(kernel_accel)}
  export KERNEL_RELEASE KERNEL_BUILD KERNEL_FAKE KERNEL_ROOT KERNEL_IMAGE KERNEL_MODULE_DIR KERNEL_INITRD KERNEL_ACCEL
}

# kernel_accel: "kvm" where /dev/kvm can be used and a guest boots with it (to its test, which
# here is /bin/true) within KERNEL_KVM_DEADLINE seconds; else "tcg".
kernel_accel() {
  if [ ! -r /dev/kvm ] || [ ! -w /dev/kvm ]; then
    echo tcg
    return
  fi
  local KERNEL_RUN
  KERNEL_RUN=$(mktemp -d "${TMPDIR:-/tmp}/lpt-kvm.XXXXXX")
  mkdir -p "$KERNEL_RUN/results"
  kernel_qemu kvm -- lpt.script=/bin/true
  timeout -k 2 "$KERNEL_KVM_DEADLINE" "${KERNEL_COMMAND[@]}" </dev/null >"$KERNEL_RUN/console" 2>&1
  if grep -q '^@@ exit' "$KERNEL_RUN/console"; then echo kvm; else echo tcg; fi
  rm -rf "$KERNEL_RUN"
}

# kernel_boot SCRIPT SECONDS FAKE_SETTING...: one guest that runs SCRIPT, at most SECONDS; its
# console in $KERNEL_RUN/console (CR LF made LF), the fake's trace in KERNEL_TRACE and its log in
# $KERNEL_RUN/port.log. Fails with the console's end when the guest did not come to its end.
kernel_boot() {
  local script=$1 seconds=$2 start status
  shift 2
  KERNEL_TRACE=$KERNEL_RUN/trace
  mkdir -p "$KERNEL_RUN/results"
  kernel_qemu "$KERNEL_ACCEL" FAKE_PARPORT_READ_NS="$KERNEL_READ_NS" FAKE_PARPORT_SLOWDOWN="$KERNEL_SLOWDOWN" \
    FAKE_PARPORT_CONTROL=pins \
    FAKE_PARPORT_TRACE="$KERNEL_TRACE" \
    FAKE_PARPORT_LOG="$KERNEL_RUN/port.log" FAKE_PARPORT_LOG_REQUESTS=1 "$@" -- \
    "lpt.script=$script" "lpt.build=$KERNEL_BUILD" "lpt.slowdown=$KERNEL_SLOWDOWN"
  start=$(date +%s%N)
  # The console must not be a terminal the tests share: stdin from /dev/null.
  timeout -k 5 "$seconds" "${KERNEL_COMMAND[@]}" </dev/null 2>"$KERNEL_RUN/qemu.err" | tr -d '\r' >"$KERNEL_RUN/console"
  status=${PIPESTATUS[0]}
  KERNEL_WALL=$((($(date +%s%N) - start) / 1000000))
  grep -q '^@@ exit ' "$KERNEL_RUN/console" || {
    echo "--- the guest's console (the last lines):" >&2
    tail -n 30 "$KERNEL_RUN/console" >&2
    cat "$KERNEL_RUN/qemu.err" >&2
    [ "$status" -eq 124 ] && test_fail "the guest ($KERNEL_ACCEL) did not finish within $seconds s"
    test_fail "the guest ($KERNEL_ACCEL) ended without finishing its test (QEMU's status $status)"
  }
}

# kernel_result NAME: the words after "@@ NAME " of the guest's last such report.
kernel_result() { sed -n "s/^@@ $1 //p" "$KERNEL_RUN/console" | tail -n 1; }

# kernel_test BUILD_DIR (host) | nothing (guest): runs the test's part where it is. On the host
# KERNEL_SECONDS bounds the guest's run and KERNEL_FAKE_SETTINGS are more of the fake's settings.
kernel_test() {
  if [ "${LPT_IN_GUEST:-}" = 1 ]; then
    kernel_guest_setup
    guest_main
    return
  fi
  kernel_prepare "${1:?usage: $0 BUILD_DIR}"
  KERNEL_RUN=$(mktemp -d "${TMPDIR:-/tmp}/lpt-kernel.XXXXXX")
  # The run's folder goes (unless kept), and the initramfs where this test made it.
  trap 'rm -f "$KERNEL_INITRD_MADE"; [ -n "${LPT_KERNEL_KEEP:-}" ] || rm -rf "$KERNEL_RUN"' EXIT
  kernel_boot "$(realpath "$0")" "${KERNEL_SECONDS:-240}" "${KERNEL_FAKE_SETTINGS[@]}"
  # The guest's own verdict: its failure lines are the test's.
  grep '^FAIL: \|^SKIP: ' "$KERNEL_RUN/console" >&2
  local status
  status=$(kernel_result exit)
  [ "$status" = 0 ] || {
    echo "--- the guest's console:" >&2
    grep -v '^@@ ' "$KERNEL_RUN/console" | tail -n 40 >&2
    [ "$status" = 77 ] && exit 77
    test_fail "the guest's part ended with status $status"
  }
  host_main
  echo "times: boot $(kernel_result booted) s, test $(awk -v a="$(kernel_result booted)" -v b="$(kernel_result finished)" 'BEGIN { printf "%.1f", b - a }') s, QEMU ${KERNEL_WALL} ms ($KERNEL_ACCEL)"
}

# kernel_uart_copies DUMP: the whole copies of the fake's text that sigrok's UART decoder finds on
# Select at the fake's pace.
kernel_uart_copies() {
  sigrok-cli -I vcd -i "$1" -P "uart:rx=select:baudrate=$((9600 / KERNEL_SLOWDOWN)):format=ascii" -A uart=rx-data \
    2>/dev/null | sed -n 's/^uart-1: //p' | tr -d '\n' | grep -o 'Hallo Druckerport!' | wc -l
}

# kernel_printer_copies DUMP: the whole copies of the text that sigrok's parallel decoder reads on
# d0..d7, clocked by nAck's falling edge (the byte still stands then; through ppdev nStrobe is the
# driver's copy and never moves). sigrok-cli 0.7.2 ends this decoder with a Python error after it
# has printed everything: its status is not looked at.
kernel_printer_copies() {
  local channels="clk=nack:clock_edge=falling" bit
  for bit in 0 1 2 3 4 5 6 7; do channels+=":d$bit=d$bit"; done
  # (In a subshell of its own, whose stderr also takes the shell's word on the abort.)
  (sigrok-cli -I vcd -i "$1" -P "parallel:$channels" -A parallel=items || true) 2>/dev/null |
    sed -n 's/^parallel-1: //p' | xxd -r -p | tr -c 'A-Za-z! ' '.' | grep -o 'Hallo Druckerport!' | wc -l
}

# kernel_trace COMMAND ARGS: the fake's trace as trace_figures.py reads it.
kernel_trace() { python3 "$KERNEL_DIR/trace_figures.py" "$1" "$KERNEL_TRACE" "${@:2}"; }

# kernel_runs: the runs of reads of the captures that kernel_between_captures separated, one a
# line (trace_figures.py runs, at least 10,000 reads each).
kernel_runs() { kernel_trace runs 10000 "$KERNEL_RUN_PAUSE_MS"; }

# --- in the guest -------------------------------------------------------------------------------

kernel_report() { echo "@@ $*"; }
# The time from one burst of the fake's text to the next at its pace, in ms.
kernel_burst_period_ms() { echo $((100 * LPT_SLOWDOWN)); }
kernel_program() { echo "$LPT_BUILD/lptanalyzer"; }
kernel_probe() { echo "$LPT_BUILD/tests/fake_parport/fake_parport_probe"; }

# kernel_between_captures: the pause that tells two captures apart in the trace.
kernel_between_captures() { sleep "$(awk -v ms="$KERNEL_BETWEEN_MS" 'BEGIN { print ms / 1000 }')"; }

# kernel_keep FILE NAME: FILE for the host part, as $KERNEL_RUN/results/NAME there.
kernel_keep() { cp "$1" "/tmp/results/$2" || test_fail "cannot keep $1 for the host"; }

# The device as udev makes it on Debian (root:lp, 0660), and a working directory on the tmpfs.
kernel_guest_setup() {
  chgrp lp /dev/parport0 /dev/lp0 2>/dev/null
  chgrp lp /dev/parport0 || test_fail "cannot give /dev/parport0 to group lp"
  chmod 0660 /dev/parport0
  GUEST_WORK=$(mktemp -d /tmp/guest.XXXXXX)
  chmod 755 "$GUEST_WORK"
  cd "$GUEST_WORK" || exit 1
}

# kernel_users: lpt-in (in group lp) and lpt-out (not), in copies of the host's passwd and group
# bound over the read-only ones, each with a home on the tmpfs.
kernel_users() {
  local name uid=61000
  mkdir -p /tmp/etc
  cp /etc/passwd /tmp/etc/passwd
  cp /etc/group /tmp/etc/group
  for name in lpt-in lpt-out; do
    uid=$((uid + 1))
    echo "$name:x:$uid:$uid::/tmp/home-$name:/bin/bash" >>/tmp/etc/passwd
    echo "$name:x:$uid:" >>/tmp/etc/group
    mkdir -p "/tmp/home-$name"
    chown "$uid:$uid" "/tmp/home-$name"
  done
  sed -i 's/^\(lp:x:[0-9]*:\)\(.*\)$/\1\2,lpt-in/; s/^\(lp:x:[0-9]*:\),/\1/' /tmp/etc/group
  mount --bind /tmp/etc/passwd /etc/passwd || test_fail "cannot put the test users into /etc/passwd"
  mount --bind /tmp/etc/group /etc/group || test_fail "cannot put the test users into /etc/group"
}

# kernel_as USER COMMAND...: COMMAND as USER with the user's groups, in its home.
kernel_as() {
  local user=$1
  shift
  (cd "/tmp/home-$user" && setpriv --reuid="$user" --regid="$user" --init-groups env HOME="/tmp/home-$user" "$@")
}

# kernel_lp: the printer driver, loaded from the initramfs's modules (its /dev/lp0 root:lp 0660 too).
kernel_lp() {
  busybox insmod "$LPT_KERNEL_MODULES/lp.ko" || test_fail "insmod lp failed"
  for _ in $(seq 50); do [ -c /dev/lp0 ] && break; sleep 0.1; done
  [ -c /dev/lp0 ] || test_fail "lp made no /dev/lp0"
  chgrp lp /dev/lp0 && chmod 0660 /dev/lp0
}
