#!/usr/bin/env bash
# Debian's kernel of a release (bookworm, trixie, ...) for a guest machine, whatever release the
# host runs: the package that the release's linux-image-amd64 depends on, fetched with apt-get
# download through a private apt list (its own sources list, lists folder, cache and state, the
# host's archive keyring) and unpacked with dpkg-deb -x into
# ${LPT_KERNEL_CACHE:-${XDG_CACHE_HOME:-~/.cache}/lptanalyzer/kernel}/RELEASE/, once a version;
# never installed, and nothing of the host's apt set-up changes. No root needed. The package lists
# are fetched again when they are a day old; where that fails (no network) the kernel fetched last
# is used, with a warning.
#
# The mirror is the host's own (its apt sources for the Debian archive and its security archive);
# LPT_DEBIAN_MIRROR and LPT_DEBIAN_SECURITY_MIRROR name others, e.g. on a host that is not Debian.
#
# As a command: prints the unpacked package's folder, its kernel image, its modules' folder and the
# package's name and version, one a line.
#   scripts/debian_kernel.sh trixie
# Sourced: debian_kernel_fetch RELEASE sets DEBIAN_KERNEL_ROOT (the unpacked package),
# DEBIAN_KERNEL_IMAGE (boot/vmlinuz-*), DEBIAN_KERNEL_MODULES (lib/modules/VERSION, or
# usr/lib/modules/VERSION on a merged /usr), DEBIAN_KERNEL_PACKAGE and DEBIAN_KERNEL_VERSION; on
# failure it says why on stderr and returns 1.
#   . scripts/debian_kernel.sh && debian_kernel_fetch trixie || exit 1

# debian_kernel_mirror SUITE: the host's URI of the archive that serves SUITE's kind (the archive
# of its own release for RELEASE and RELEASE-updates, its security archive for RELEASE-security).
debian_kernel_mirror() {
  local kind=archive
  [[ $1 == *-security ]] && kind=security
  case $kind in
    archive) [ -z "${LPT_DEBIAN_MIRROR:-}" ] || { echo "$LPT_DEBIAN_MIRROR"; return; } ;;
    security) [ -z "${LPT_DEBIAN_SECURITY_MIRROR:-}" ] || { echo "$LPT_DEBIAN_SECURITY_MIRROR"; return; } ;;
  esac
  # The host's sources, one "URI SUITE" a line (apt's fields, not the shell's).
  # shellcheck disable=SC2016
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null | sort -u | awk -v kind=$kind '
    kind == "security" && $2 ~ /-security$/ { print $1; exit }
    kind == "archive" && $2 !~ /-(security|updates|backports|proposed-updates)$/ && $1 ~ /\/debian\/?$/ { print $1; exit }'
}

# debian_kernel_apt DIR ARG...: apt-get or apt-cache (the first ARG) with DIR's private set-up.
debian_kernel_apt() {
  local dir=$1 tool=$2
  shift 2
  local options=(-o "Dir::Etc::SourceList=$dir/sources.list" -o "Dir::Etc::SourceParts=$dir/empty"
    -o "Dir::Etc::Preferences=$dir/empty/none" -o "Dir::Etc::PreferencesParts=$dir/empty"
    -o "Dir::State=$dir/state" -o "Dir::State::Lists=$dir/lists" -o "Dir::State::status=$dir/status"
    -o "Dir::Cache=$dir/cache" -o "APT::Architecture=amd64" -o "APT::Architectures=amd64")
  # Root's downloads would go through apt's sandbox user, who may not write into root's home.
  [ "$(id -u)" -ne 0 ] || options+=(-o "APT::Sandbox::User=root")
  "$tool" "${options[@]}" "$@"
}

# debian_kernel_lists DIR RELEASE: the private apt set-up in DIR and its package lists, fetched
# when missing or a day old. Fails with the reason.
debian_kernel_lists() {
  local dir=$1 release=$2 suite uri keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  # The keyring comes with debian-archive-keyring; a release newer than the host's package knows
  # has no key in it (its keys come as one file each beside the whole ring).
  if [ ! -f "$keyring" ] || ! compgen -G "/usr/share/keyrings/debian-archive-$release-*.gpg" >/dev/null; then
    echo "debian_kernel: the host's keyring has no key of Debian's $release (Debian package debian-archive-keyring, a version that knows $release)" >&2
    return 1
  fi
  mkdir -p "$dir/empty" "$dir/state" "$dir/lists/partial" "$dir/cache/archives/partial"
  : >"$dir/status"
  : >"$dir/sources.list.new"
  for suite in "$release" "$release-updates" "$release-security"; do
    uri=$(debian_kernel_mirror "$suite")
    if [ -z "$uri" ]; then
      [ "$suite" = "$release" ] || continue  # updates and security are welcome, not needed
      echo "debian_kernel: the host's apt sources name no Debian archive; name one in LPT_DEBIAN_MIRROR" >&2
      return 1
    fi
    echo "deb [signed-by=$keyring] $uri $suite main" >>"$dir/sources.list.new"
  done
  # New sources (another mirror, another release) fetch their lists at once.
  if ! cmp -s "$dir/sources.list.new" "$dir/sources.list"; then
    mv "$dir/sources.list.new" "$dir/sources.list"
    rm -f "$dir/lists/fetched"
  fi
  rm -f "$dir/sources.list.new"
  [ -z "$(find "$dir/lists/fetched" -mmin -1440 2>/dev/null)" ] || return 0
  if debian_kernel_apt "$dir" apt-get update -q >"$dir/update.log" 2>&1 && ! grep -q '^[WE]: ' "$dir/update.log"; then
    touch "$dir/lists/fetched"
    return 0
  fi
  echo "debian_kernel: the package lists of $release could not be fetched: $(grep '^[WE]: ' "$dir/update.log" | head -n 3)" >&2
  return 1
}

# debian_kernel_found ROOT: sets DEBIAN_KERNEL_IMAGE and DEBIAN_KERNEL_MODULES from an unpacked
# package; fails where it holds no kernel.
debian_kernel_found() {
  DEBIAN_KERNEL_ROOT=$1
  DEBIAN_KERNEL_IMAGE=$(find "$1/boot" -maxdepth 1 -name 'vmlinuz-*' 2>/dev/null | head -n 1)
  DEBIAN_KERNEL_MODULES=$(find "$1/lib/modules" "$1/usr/lib/modules" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
  if [ ! -f "$DEBIAN_KERNEL_IMAGE" ] || [ ! -d "$DEBIAN_KERNEL_MODULES/kernel" ]; then
    echo "debian_kernel: no kernel image or modules in $1" >&2
    return 1
  fi
}

debian_kernel_fetch() {
  local release=${1:?usage: debian_kernel_fetch RELEASE}
  local cache=${LPT_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lptanalyzer/kernel}/$release
  mkdir -p "$cache" || return 1
  # One fetch of a release at a time (the tests of several checkouts share the cache).
  (
    flock 9
    local fetched
    fetched=$(find "$cache" -mindepth 2 -maxdepth 2 -name complete -printf '%h\n' 2>/dev/null | head -n 1)
    if ! debian_kernel_lists "$cache/apt" "$release"; then
      [ -n "$fetched" ] || exit 1
      echo "debian_kernel: using the kernel fetched before, $(basename "$fetched")" >&2
      echo "$fetched" >"$cache/current"
      exit 0
    fi
    local package version root work
    package=$(debian_kernel_apt "$cache/apt" apt-cache depends linux-image-amd64 2>/dev/null |
      sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
    [ -n "$package" ] || { echo "debian_kernel: $release's lists hold no linux-image-amd64" >&2; exit 1; }
    version=$(debian_kernel_apt "$cache/apt" apt-cache show --no-all-versions "$package" 2>/dev/null |
      sed -n 's/^Version: //p' | head -n 1)
    root=$cache/${package}_$version
    if [ ! -f "$root/complete" ]; then
      work=$(mktemp -d "$cache/fetch.XXXXXX") || exit 1
      if ! (cd "$work" && debian_kernel_apt "$cache/apt" apt-get download -q "$package=$version") >"$work/download.log" 2>&1; then
        echo "debian_kernel: apt-get download $package=$version: $(tail -n 3 "$work/download.log")" >&2
        rm -rf "$work"
        exit 1
      fi
      if ! dpkg-deb -x "$work"/*.deb "$work/root"; then
        echo "debian_kernel: dpkg-deb -x of $package failed" >&2
        rm -rf "$work"
        exit 1
      fi
      rm -rf "$root"
      mv "$work/root" "$root"
      rm -rf "$work"
      touch "$root/complete"
      # The versions before it go (hundreds of MB each).
      find "$cache" -mindepth 1 -maxdepth 1 -type d -name 'linux-image-*' ! -path "$root" -exec rm -rf {} +
    fi
    echo "$root" >"$cache/current"
  ) 9>"$cache/lock" || return 1
  debian_kernel_found "$(cat "$cache/current")" || return 1
  DEBIAN_KERNEL_PACKAGE=$(basename "$DEBIAN_KERNEL_ROOT")
  DEBIAN_KERNEL_VERSION=${DEBIAN_KERNEL_PACKAGE#*_}
  DEBIAN_KERNEL_PACKAGE=${DEBIAN_KERNEL_PACKAGE%%_*}
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  debian_kernel_fetch "${1:?usage: $0 RELEASE (bookworm, trixie, ...)}" || exit 1
  echo "$DEBIAN_KERNEL_ROOT"
  echo "$DEBIAN_KERNEL_IMAGE"
  echo "$DEBIAN_KERNEL_MODULES"
  echo "$DEBIAN_KERNEL_PACKAGE $DEBIAN_KERNEL_VERSION"
fi
