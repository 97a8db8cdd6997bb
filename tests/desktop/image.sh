# shellcheck shell=bash
# The desktop guest's system: Debian 13 as a desktop machine has it where the program matters (systemd
# with logind and udev, D-Bus, polkit, RealtimeKit, Debian's own kernel), built from Debian's
# packages with mmdebstrap into ${XDG_CACHE_HOME:-~/.cache}/lptanalyzer/desktop once, and reused:
# a disk image (ext4) and the kernel and initramfs that its kernel package installed. A guest boots
# it with QEMU's -snapshot, so no run changes it.
#
# Two users, made at build time, neither in any group but its own and with no limits file:
#   anna   logged in on the console tty1 by getty's autologin: a session on the seat, as a desktop
#          user's is; her ~/.bash_profile runs the guest's test part as her (desktop_guest.sh)
#   ben    never logged in on the seat; the test gives him the group lp (an ssh user or a service)
# and a service, lpt-desktop.service, that runs the root part of the test from the host's share.
#
#   . tests/desktop/image.sh; desktop_image    # sets DESKTOP_IMAGE, DESKTOP_KERNEL, DESKTOP_INITRD
#   desktop_package                            # sets DESKTOP_DEB: the package built for Debian 13
#
# The package is built on Debian 13 for Debian 13 (its libraries' names differ from Debian 12's:
# libzip5, libpng16-16t64), by scripts/package.sh in a build system of the same kind beside the
# image (mmdebstrap, once), from this work tree's files; its build folder stays there between
# runs, so a run rebuilds what changed.

DESKTOP_CACHE=${LPT_DESKTOP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lptanalyzer/desktop}
DESKTOP_SUITE=trixie
# What the guest has beyond the minimal base: the desktop's services, the kernel, the libraries the
# package depends on (the guest has no network: apt installs the .deb from what is there), Xvfb
# for the window, and what the test's guest part runs.
DESKTOP_PACKAGES=(systemd-sysv udev dbus polkitd rtkit libpam-systemd linux-image-amd64 kmod
  initramfs-tools e2fsprogs login passwd util-linux procps acl
  libsdl2-2.0-0 libpng16-16t64 libzip5 libsystemd0 libstdc++6 xvfb xauth xdotool x11-utils)
# The package's build on Debian 13: what scripts/setup.sh run and scripts/package.sh install.
DESKTOP_BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev libzip-dev
  libsystemd-dev unifont dpkg-dev file)
# Changing the list makes a new image; so does a new version here, for a change in how it is built.
DESKTOP_IMAGE_VERSION=1

desktop_image_key() {
  echo "$DESKTOP_SUITE $DESKTOP_IMAGE_VERSION ${DESKTOP_PACKAGES[*]}" | sha256sum | cut -c1-16
}

# desktop_image: builds the image where the cache has none of this key, and sets its paths.
# Needs root (mmdebstrap's root mode, and mke2fs -d keeping the files' owners), as the kernel
# tests' guests do not; prints how long the build took.
desktop_image() {
  local key dir
  key=$(desktop_image_key)
  dir=$DESKTOP_CACHE/$key
  DESKTOP_IMAGE=$dir/root.img
  # shellcheck disable=SC2034 # for the caller, as DESKTOP_IMAGE
  DESKTOP_KERNEL=$dir/vmlinuz
  # shellcheck disable=SC2034 # for the caller, as DESKTOP_IMAGE
  DESKTOP_INITRD=$dir/initrd.img
  if [ -f "$dir/complete" ]; then
    echo "desktop image: $dir (built before, in $(cat "$dir/build_seconds") s)"
    return 0
  fi
  [ "$(id -u)" -eq 0 ] || { echo "the desktop image is built as root (mmdebstrap, mke2fs -d with the files' owners)" >&2; return 1; }
  local start tree include
  start=$(date +%s)
  mkdir -p "$DESKTOP_CACHE"
  rm -rf "$dir"
  mkdir -p "$dir"
  tree=$(mktemp -d "$DESKTOP_CACHE/tree.XXXXXX")
  include=$(IFS=,; echo "${DESKTOP_PACKAGES[*]}")
  # The customize hook runs in the finished tree ("$1"): the users, the autologin on tty1, the
  # console on the serial line, the root file system, and the test's service.
  # shellcheck disable=SC2016 # each hook is a command for mmdebstrap's shell, which has the tree in $1
  mmdebstrap --mode=root --variant=minbase --include="$include" \
    --customize-hook='echo lpt-desktop >"$1/etc/hostname"' \
    --customize-hook='echo "/dev/vda / ext4 rw,errors=remount-ro 0 1" >"$1/etc/fstab"' \
    --customize-hook='chroot "$1" useradd -m -s /bin/bash -U anna' \
    --customize-hook='chroot "$1" useradd -m -s /bin/bash -U ben' \
    --customize-hook='chroot "$1" passwd -d root' \
    --customize-hook='mkdir -p "$1/etc/systemd/system/getty@tty1.service.d"' \
    --customize-hook='printf "[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin anna --noclear %%I \$TERM\n" >"$1/etc/systemd/system/getty@tty1.service.d/autologin.conf"' \
    --customize-hook="cp '$(dirname "${BASH_SOURCE[0]}")/lpt-desktop.service' \"\$1/etc/systemd/system/\"" \
    --customize-hook='chroot "$1" systemctl enable lpt-desktop.service' \
    --customize-hook='printf "%s\n" "if [ \"\$(tty)\" = /dev/tty1 ]; then until [ -f /host/desktop_guest.sh ]; do sleep 0.2; done; exec bash /host/desktop_guest.sh seat; fi" >"$1/home/anna/.bash_profile"' \
    --customize-hook='chroot "$1" chown anna:anna /home/anna/.bash_profile' \
    --customize-hook='mkdir -p "$1/host"' \
    --customize-hook='cp "$1"/boot/vmlinuz-* "'"$dir"'/vmlinuz"; cp "$1"/boot/initrd.img-* "'"$dir"'/initrd.img"' \
    "$DESKTOP_SUITE" "$tree" http://deb.debian.org/debian >"$dir/mmdebstrap.log" 2>&1 || {
      tail -n 20 "$dir/mmdebstrap.log" >&2
      rm -rf "$tree"
      return 1
    }
  chmod 644 "$dir/vmlinuz" "$dir/initrd.img"
  mke2fs -q -t ext4 -d "$tree" -L lpt-desktop "$DESKTOP_IMAGE" 3G || { rm -rf "$tree"; return 1; }
  rm -rf "$tree"
  echo $(($(date +%s) - start)) >"$dir/build_seconds"
  touch "$dir/complete"
  echo "desktop image: $dir (built in $(cat "$dir/build_seconds") s)"
}

# desktop_package: the package built from this work tree (the current directory) on Debian 13, in
# the cache's build system (made once: about a minute and 300 MB); DESKTOP_DEB its path.
desktop_package() {
  local root
  root=$DESKTOP_CACHE/build-$(echo "$DESKTOP_SUITE ${DESKTOP_BUILD_PACKAGES[*]}" | sha256sum | cut -c1-16)
  [ "$(id -u)" -eq 0 ] || { echo "the package's Debian 13 build runs as root (chroot)" >&2; return 1; }
  if [ ! -f "$root/complete" ]; then
    local start include
    start=$(date +%s)
    rm -rf "$root"
    mkdir -p "$DESKTOP_CACHE"
    include=$(IFS=,; echo "${DESKTOP_BUILD_PACKAGES[*]}")
    mmdebstrap --mode=root --variant=minbase --include="$include" "$DESKTOP_SUITE" "$root" \
      http://deb.debian.org/debian >"$DESKTOP_CACHE/build.log" 2>&1 || {
        tail -n 20 "$DESKTOP_CACHE/build.log" >&2
        rm -rf "$root"
        return 1
      }
    echo $(($(date +%s) - start)) >"$root/build_seconds"
    touch "$root/complete"
  fi
  # The work tree's files as git has them. Only a file whose content differs from the copy there
  # is copied, and dated now: the build folder there rebuilds what changed since the last run,
  # whichever work tree that was (a file's own time may be older than another tree's objects).
  local stage
  stage=$(mktemp -d) || return 1
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$stage" ||
    { rm -rf "$stage"; return 1; }
  mkdir -p "$root/src"
  (cd "$root/src" && find . -path ./build-package -prune -o -type f -print0) |
    while IFS= read -r -d '' file; do [ -e "$stage/$file" ] || rm -f "$root/src/$file"; done
  (cd "$stage" && find . -type f -print0) | while IFS= read -r -d '' file; do
    cmp -s "$stage/$file" "$root/src/$file" && continue
    mkdir -p "$(dirname "$root/src/$file")" && cp --preserve=mode "$stage/$file" "$root/src/$file" || exit 1
  done || { rm -rf "$stage"; return 1; }
  rm -rf "$stage"
  local out
  # shellcheck disable=SC2016 # the inner shell's own $1 and $2
  out=$(unshare --mount --fork sh -c 'mount -t proc proc "$1/proc" && exec chroot "$1" env -i \
      PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 LPT_JOBS="$2" \
      sh -c "cd /src && scripts/package.sh"' sh "$root" "${LPT_JOBS:-$(nproc)}" 2>"$DESKTOP_CACHE/package.log" | tail -n 1)
  DESKTOP_DEB=$root$out
  [ -f "$DESKTOP_DEB" ] || { tail -n 20 "$DESKTOP_CACHE/package.log" >&2; return 1; }
  echo "package for Debian 13: $DESKTOP_DEB (its build system made in $(cat "$root/build_seconds") s)"
}
