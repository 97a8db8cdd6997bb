#!/bin/sh
# The guest's /init, run by busybox from the initramfs that kernel_lib.sh packs: the drivers the
# guest needs, the host's root file system read-only over virtio-9p, its own /proc, /sys, /dev, a
# tmpfs for what the test writes and the share for what it keeps for the host (/tmp/results); then
# the one test named on the kernel command line, run in the
# host's root (its bash, its tools, the program built there), and power off. Every line of the
# test's output goes to the serial console, which the host reads.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

say() { echo "@@ $*"; }
fail() {
  echo "FAIL: $*"
  say exit 1
  poweroff -f
}

# The package has no modules.dep: /modules/order lists each module after those it needs.
while read -r module; do
  insmod "/modules/$module.ko" || fail "insmod $module: $(dmesg | tail -n 5)"
done </modules/order

argument() { sed -n "s/.*lpt\\.$1=\\([^ ]*\\).*/\\1/p" /proc/cmdline; }
script=$(argument script)
build=$(argument build)
slowdown=$(argument slowdown)
[ -n "$script" ] || fail "no lpt.script= on the kernel command line"

root=/host
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose hostroot "$root" ||
  fail "the host's root over virtio-9p: $(dmesg | tail -n 5)"
# A work tree or build folder under /tmp, /run or /dev/shm (a clone in /tmp) would be hidden by the
# guest's own file systems there: the host's copy is kept aside and bound back at the same path.
kept=""
tree=${script%/tests/kernel/*}
for path in "$tree" "$build"; do
  case "$path" in /tmp/* | /run/* | /dev/shm/*) ;; *) continue ;; esac
  case "$path" in "$tree"/*) continue ;; esac  # a build folder in the tree comes with it
  aside=/kept/$(echo "$kept" | wc -w)
  mkdir -p "$aside"
  mount --bind "$root$path" "$aside" || fail "keeping $path: $(dmesg | tail -n 5)"
  kept="$kept $aside:$path"
done
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mkdir -p /dev/shm
mount -t tmpfs shm "$root/dev/shm"
mount -t tmpfs tmp "$root/tmp"
mount -t tmpfs run "$root/run"
chmod 1777 "$root/tmp" "$root/dev/shm"
# The modules for the test to load (lp), where its shell sees them.
mkdir -p "$root/run/lpt-modules"
cp /modules/*.ko "$root/run/lpt-modules/" || fail "copying the modules for the test"
for entry in $kept; do
  mkdir -p "$root${entry#*:}"
  mount --bind "${entry%%:*}" "$root${entry#*:}" || fail "binding ${entry#*:} back: $(dmesg | tail -n 5)"
done
# What the test keeps for the host goes to a share of its own, writable.
mkdir -p "$root/tmp/results"
mount -t 9p -o trans=virtio,version=9p2000.L results "$root/tmp/results" || fail "the results share: $(dmesg | tail -n 5)"
[ -c /dev/parport0 ] || fail "no /dev/parport0: $(dmesg | grep -i parport)"

read -r uptime _ </proc/uptime
say booted "$uptime"
chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/tmp LANG=C.UTF-8 \
  TMPDIR=/tmp LPT_IN_GUEST=1 LPT_BUILD="$build" LPT_KERNEL_MODULES=/run/lpt-modules LPT_SLOWDOWN="${slowdown:-1}" \
  /bin/bash "$script" </dev/null 2>&1
status=$?
read -r uptime _ </proc/uptime
say finished "$uptime"
say exit "$status"
sync
poweroff -f
