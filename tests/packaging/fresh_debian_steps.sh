#!/usr/bin/env bash
# The steps of fresh_debian.sh, run in the mount and PID namespace it made: mounts what the
# chroot needs, runs the project's commands in it as a user would, and prints what each
# installed and how long it took. Its own mounts are undone at the end.
# Usage: fresh_debian_steps.sh CHROOT CPUS LOG_FOLDER
set -euo pipefail
root=$1
cpus=$2
logs=$3
project=/root/lptanalyzer

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" || true; done
}
trap unmount_all EXIT
# This shell is the namespace's first process, which gets only the signals it has a handler for.
trap 'exit 130' INT
trap 'exit 143' TERM
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /sys "$root/sys" && mounted+=("$root/sys")
mount -o remount,bind,ro "$root/sys"
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
mount --bind /dev/shm "$root/dev/shm" && mounted+=("$root/dev/shm")

# in_chroot USER COMMAND: the command in bash in the project's folder, with the environment of a
# fresh login and the processors the chroot is given.
in_chroot() {
  local ids=0:0 home=/root
  [ "$1" = root ] || { ids=65534:65534; home=/tmp; }
  shift
  taskset -c "$cpus" chroot --userspec="$ids" "$root" env -i HOME="$home" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$*"
}

# What is installed: "package installed-size-in-KiB" per line, sorted.
installed() {
  in_chroot root "dpkg-query -W -f='\${binary:Package} \${Installed-Size}\n'" | sort
}

# step NAME COMMAND: runs the command as root in the project's folder, its output into the log
# folder; sets step_status and prints one line: the time, the packages that came with it, the
# size apt fetched and the size they take on disk.
declare -A figures
step() {
  local name=$1 command=$2 before after start seconds count kib bytes
  before=$(installed)
  in_chroot root "apt-get clean"
  start=$(date +%s)
  step_status=0
  in_chroot root "cd $project && $command" >"$logs/$name.log" 2>&1 || step_status=$?
  seconds=$(($(date +%s) - start))
  after=$(installed)
  count=$(comm -13 <(cut -d' ' -f1 <<<"$before") <(cut -d' ' -f1 <<<"$after") | wc -l)
  kib=$(join -v 2 <(cut -d' ' -f1 <<<"$before") <(echo "$after") | awk '{ s += $2 } END { print s + 0 }')
  bytes=$(find "$root/var/cache/apt/archives" -name '*.deb' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  figures[$name]="$count $bytes $kib $seconds"
  printf '%-14s exit %3d  %4d s  %s\n' "$name" "$step_status" "$seconds" "$(sizes "$count" "$bytes" "$kib")"
}

# sizes COUNT BYTES KIB: "N packages, X MB fetched, Y MB on disk" (MB of 1,000,000 bytes, as apt).
sizes() {
  awk -v n="$1" -v b="$2" -v k="$3" \
    'BEGIN { printf "%4d packages  %7.1f MB fetched  %7.1f MB on disk", n, b / 1e6, k * 1024 / 1e6 }'
}

echo "# fresh minbase: $(installed | wc -l) packages; the chroot sees $(in_chroot root nproc) processors"

# The program as the README's first command starts it: no display here, so it ends where the
# window would open.
step run.sh "scripts/run.sh"
echo "    $(tail -n 1 "$logs/run.sh.log")"
[ -x "$root$project/build/lptanalyzer" ] || echo "    FAIL: scripts/run.sh built no program"

# A user without sudo: setup.sh names what is missing and how to install it; the user does what
# it says (as root), and the second run must find nothing missing.
mkdir -p "$root/tmp/lpt-user"
cp -r "$root$project/scripts" "$root/tmp/lpt-user/"
chmod -R a+rX "$root/tmp/lpt-user"
user_check() {
  local status=0
  in_chroot nobody "cd /tmp/lpt-user && scripts/setup.sh test" >"$logs/user-$1.log" 2>&1 || status=$?
  echo "    user without sudo, run $1: exit $status: $(tr '\n' ' ' <"$logs/user-$1.log")"
}
echo "# scripts/setup.sh test as a user without sudo, then what it asked for as root, then once more"
user_check 1
advice=$(sed -n 's/.*as root run: //p' "$logs/user-1.log" | head -n 1)
if [ -n "$advice" ]; then
  step user-advice "yes | $advice"
fi
user_check 2

step test.sh "scripts/test.sh"
grep -E 'tests passed|Total Test time' "$logs/test.sh.log" | sed 's/^/    /'
sed -n '/The following tests did not run/,/^$/p; /The following tests FAILED/,/^$/p' "$logs/test.sh.log" |
  sed 's/^/    /'
# Why they skipped: the end-to-end scripts' and GoogleTest's own words.
grep -hE '^SKIP:|\[  SKIPPED \] [^0-9]' "$root$project/build/Testing/Temporary/LastTest.log" 2>/dev/null |
  sort | uniq -c | sed 's/^/    /' || true

step package.sh "scripts/package.sh"
echo "    $(tail -n 1 "$logs/package.sh.log")"
[ "$step_status" = 0 ] || tail -n 15 "$logs/package.sh.log" | sed 's/^/    /'

# The scripts that build with clang set it up themselves: a short fuzzing run (its build needs
# neither GoogleTest nor Google Benchmark) and the tests built with clang.
step fuzz.sh "scripts/fuzz.sh 5"
grep -E '^== |FAILED|DONE|^Done' "$logs/fuzz.sh.log" | sed 's/^/    /'
step test_clang.sh "scripts/test_clang.sh"
grep -E 'tests passed' "$logs/test_clang.sh.log" | sed 's/^/    /'
sed -n '/The following tests did not run/,/^$/p; /The following tests FAILED/,/^$/p' "$logs/test_clang.sh.log" |
  sed 's/^/    /'

echo "# set-up figures (packages, MB fetched, MB on disk):"
read -r run_count run_bytes run_kib _ <<<"${figures[run.sh]}"
read -r test_count test_bytes test_kib _ <<<"${figures[test.sh]}"
if [ -n "${figures[user-advice]:-}" ]; then
  read -r advice_count advice_bytes advice_kib _ <<<"${figures[user-advice]}"
  test_count=$((test_count + advice_count))
  test_bytes=$((test_bytes + advice_bytes))
  test_kib=$((test_kib + advice_kib))
fi
summary() {
  printf '    %-36s %s\n' "$1" "$(sizes "$2" "$3" "$4")"
}
summary "scripts/run.sh on a fresh minbase" "$run_count" "$run_bytes" "$run_kib"
summary "scripts/test.sh after it" "$test_count" "$test_bytes" "$test_kib"
summary "scripts/test.sh on a fresh minbase" $((run_count + test_count)) $((run_bytes + test_bytes)) \
  $((run_kib + test_kib))
read -r clang_count clang_bytes clang_kib _ <<<"${figures[fuzz.sh]}"
summary "clang for fuzz.sh and test_clang.sh" "$clang_count" "$clang_bytes" "$clang_kib"
echo "# logs: $logs"
