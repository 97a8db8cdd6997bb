#!/usr/bin/env bash
# The desktop test: the Debian package on a Debian 13 desktop-like guest (tests/desktop/image.sh:
# systemd, logind, udev, D-Bus, polkit, RealtimeKit, Debian's kernel; built from Debian's packages
# once into ~/.cache/lptanalyzer/desktop and reused), whose parallel port is the fake one
# (tests/fake_parport) preloaded into QEMU, as in the kernel tests. In the guest
# (tests/desktop/desktop_guest.sh) the package is installed while anna, in no group and with no
# limits file, is logged in at the seat (getty's autologin on tty1); she then captures from
# /dev/parport0 at the priority RealtimeKit grants, with no sudo and no new login, and opens the
# window; ben, with no seat session, gets the port only through the group lp. Here the host checks
# what the guest reported, and holds anna's captures against the fake's trace (placement, and
# sigrok's UART decoder on the fake's text), beside the same capture at ordinary priority.
#
# Usage: scripts/test_desktop.sh        (as root: the image's build needs it)
# LPT_DESKTOP_KEEP=DIR keeps the run's console, trace and captures there; LPT_DESKTOP_BUSY=N runs N
# busy processes of anna's own in the guest beside her two captures (a measurement: none in CI).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=../tests/support/script_support.sh
. tests/support/script_support.sh
scripts/setup.sh desktop kernel >&2 || exit 1
scripts/build.sh -DLPT_WERROR=ON -DBUILD_TESTING=ON -DLPT_BENCH=ON >/dev/null || exit 1
build_dir=$(realpath "${LPT_BUILD_DIR:-build}")
fake=$build_dir/tests/fake_parport/libfake_parport.so
[ -f "$fake" ] || test_fail "no fake port library in $build_dir"

# shellcheck source=../tests/desktop/image.sh
. tests/desktop/image.sh
desktop_image || test_fail "the desktop image could not be built"
desktop_package || test_fail "the package could not be built on Debian 13"
deb=$DESKTOP_DEB

run=$(mktemp -d "${TMPDIR:-/tmp}/lpt-desktop.XXXXXX")
trap '[ -z "${LPT_DESKTOP_KEEP:-}" ] || cp -r "$run/." "$LPT_DESKTOP_KEEP/"; rm -rf "$run"' EXIT
mkdir -p "$run/host/results"
chmod 777 "$run/host/results"
cp "$deb" tests/desktop/desktop_guest.sh "$run/host/"
slowdown=10
# The fake as the kernel tests set it up: an ISA bus cycle per read, the text at 960 baud.
start=$(date +%s%N)
timeout -k 5 400 env LD_PRELOAD="$fake" FAKE_PARPORT_READ_NS=1000 FAKE_PARPORT_SLOWDOWN=$slowdown \
  FAKE_PARPORT_CONTROL=pins FAKE_PARPORT_TRACE="$run/trace" FAKE_PARPORT_LOG="$run/port.log" \
  qemu-system-x86_64 -nodefaults -no-user-config -machine pc -accel tcg -cpu max -smp 2 -m 1536 \
  -vga std -display none -serial stdio -monitor none -no-reboot -snapshot \
  -kernel "$DESKTOP_KERNEL" -initrd "$DESKTOP_INITRD" \
  -append "root=/dev/vda rw console=ttyS0 quiet loglevel=1 lpt.desktop=1 lpt.slowdown=$slowdown lpt.busy=${LPT_DESKTOP_BUSY:-0}" \
  -drive "file=$DESKTOP_IMAGE,if=virtio,format=raw" \
  -virtfs "local,path=$run/host,mount_tag=host,security_model=none" \
  -chardev "parallel,id=lp0,path=/dev/parport0" -device "isa-parallel,chardev=lp0" \
  </dev/null 2>"$run/qemu.err" | tr -d '\r' >"$run/console"
wall_ms=$((($(date +%s%N) - start) / 1000000))
# The guest's reports: "@@ NAME ..." lines, which the serial getty's prompt may precede on a line.
sed -i 's/^.*@@ /@@ /' "$run/console"
result() { sed -n "s/^@@ $1 //p" "$run/console" | tail -n 1; }
test_fail_context() { echo "--- the guest's reports:"; grep '^@@' "$run/console"; echo "--- the console's end:"; tail -n 20 "$run/console"; cat "$run/qemu.err"; }
[ -n "$(result finished)" ] || test_fail "the guest did not finish its test"
grep '^@@ fail' "$run/console" && test_fail "the guest part failed"
grep '^@@' "$run/console"

# The package readied the port: ppdev loaded by the installation, the seat user's ACL on the device.
[ "$(result install)" = ok ] || test_fail "the package did not install: $(result install)"
[ "$(result ppdev-unloaded)" = 0 ] || test_fail "ppdev could not be unloaded before the installation"
[ "$(result ppdev-after)" = 1 ] || test_fail "ppdev is not loaded after the installation"
result device | grep -q 'user:anna:rw-' || test_fail "anna has no ACL on /dev/parport0: $(result device)"
facts=$(result seat-facts)
grep -q 'groups anna |' <<<"$facts" || test_fail "anna is in other groups: $facts"
grep -q 'rtprio 0 |' <<<"$facts" || test_fail "anna has a limit of her own: $facts"
grep -q 'session Active=yes Remote=no Seat=seat0' <<<"$facts" || test_fail "anna's session is not the seat's active local one: $facts"

# Her captures: real-time priority from RealtimeKit and no line about the sampling; at ordinary
# priority (no RealtimeKit to ask) the line that says so; the window reads the port at the same.
rt=$(result seat-rt) ordinary=$(result seat-ordinary) window=$(result seat-window)
[[ $rt == "status 0 threads RR "*" lpt-sampler-"*" RR "*" lpt-sampler-"*" said "* ]] ||
  test_fail "anna's capture: $rt"
[[ $rt != *"Abtasten ohne"* ]] || test_fail "anna's capture says it runs without: $rt"
[[ $ordinary == "status 0 threads TS - lpt-sampler-0  said "*"Abtasten ohne Echtzeit-Priorität (RealtimeKit fehlt"* ]] ||
  test_fail "the capture at ordinary priority: $ordinary"
[[ $window == "status 0 threads RR "*" lpt-sampler-"*" RR "*" lpt-sampler-"*" said"* ]] || test_fail "anna's window: $window"
[[ $window != *"Abtasten ohne"* ]] || test_fail "anna's window says it runs without: $window"
[ "$(result window-id)" != none ] || test_fail "anna's window did not appear"

# ben, with no seat: refused without the group, in one line that names it; the port through it.
noseat=$(result noseat-nogroup)
[[ $noseat == "status 1 said lptanalyzer: Druckerport /dev/parport0 lässt sich nicht öffnen: "*"usermod -aG lp ben"*"neu anmelden" ]] ||
  test_fail "ben without the group: $noseat"
[[ $noseat != *"|"* ]] || test_fail "ben without the group is told more than one line: $noseat"
[[ $(result noseat-service) == "status 0 "* ]] || test_fail "ben's service in group lp: $(result noseat-service)"

# The purge leaves nothing, and takes the ACL back.
[ -z "$(result purge-left)" ] || test_fail "the purge left: $(result purge-left)"
[ -z "$(result purge-acl)" ] || test_fail "the ACL outlived the package: $(result purge-acl)"

# anna's two captures against the fake's trace: the first two long runs of reads are theirs.
# Runs of at least 10,000 reads with no pause over 100 ms: the guest starts the second capture
# right after the first.
mapfile -t runs < <(python3 tests/kernel/trace_figures.py runs "$run/trace" 10000 100)
[ "${#runs[@]}" -ge 2 ] || test_fail "the trace holds ${#runs[@]} runs of reads, expected anna's two captures first"
i=0
for name in rt ordinary; do
  read -r first reads _status _data _control spacing rate <<<"${runs[$i]}"
  dump=$run/host/results/$name.vcd
  [ -f "$dump" ] || test_fail "no $name.vcd from the guest"
  placement=$(python3 bench/placement.py "$dump" "$run/trace" --first-read $((first + 1)) --summary) ||
    test_fail "$name: the dump does not fit the port's reads"
  # Bursts whose samples the dump says it lost (the output did not keep up: told, as it must be)
  # are not counted as read whole.
  clean=$(python3 tests/kernel/trace_figures.py clean "$run/trace" "$first" $((first + reads - 1)) $((52083 * slowdown)) "$dump")
  copies=$(sigrok-cli -I vcd -i "$dump" -P "uart:rx=select:baudrate=$((9600 / slowdown)):format=ascii" -A uart=rx-data \
    2>/dev/null | sed -n 's/^uart-1: //p' | tr -d '\n' | grep -o 'Hallo Druckerport!' | wc -l)
  [ "$copies" -ge "$clean" ] || test_fail "$name: $clean bursts read without a hole, but only $copies decode whole"
  echo "$name ($(result "seat-$name" | sed 's/ said.*//')): $copies whole copies ($clean bursts read without a hole); $reads reads, $rate reads/s, $spacing ns apart; placement: $placement"
  i=$((i + 1))
done
booted=$(result booted) finished=$(result finished)
echo "times: image $(cat "$(dirname "$DESKTOP_IMAGE")/build_seconds") s to build; guest booted to its test in $booted s, test $(awk -v a="$booted" -v b="$finished" 'BEGIN { printf "%.1f", b - a }') s, QEMU ${wall_ms} ms (tcg)"
echo "desktop test: passed"
