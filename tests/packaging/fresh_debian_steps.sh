#!/usr/bin/env bash
# The steps of fresh_debian.sh, run in the mount and PID namespace it made: mounts what the
# chroot needs, makes the user the steps run as (AS sudo or user), runs the project's commands in
# the chroot as a user would, and prints what each installed, how long it took and how the tests
# went. Its own mounts are undone at the end.
# Usage: fresh_debian_steps.sh CHROOT CPUS LOG_FOLDER AS
set -euo pipefail
root=$1
cpus=$2
logs=$3
as=$4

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

# in_chroot WHO COMMAND: the command in bash, as root with the environment of a fresh login, or as
# the user through su's login (its HOME, its PATH, no controlling terminal), on the processors the
# chroot is given.
in_chroot() {
  local who=$1
  shift
  if [ "$who" = root ]; then
    taskset -c "$cpus" chroot "$root" env -i HOME=/root LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$*"
  else
    taskset -c "$cpus" chroot "$root" env -i LANG=C.UTF-8 su -l -w LANG "$who" -c "$*"
  fi
}

# What is installed: "package installed-size-in-KiB" per line, sorted.
installed() {
  in_chroot root "dpkg-query -W -f='\${binary:Package} \${Installed-Size}\n'" | sort
}

runner=root
project=/root/lptanalyzer
if [ "$as" != root ]; then
  # A user as a fresh system has one: made with useradd, bash as its shell, a home of its own
  # that holds the clone. sudo is there for both kinds; the sudo kind may use it.
  runner=lpt
  project=/home/lpt/lptanalyzer
  {
    in_chroot root "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sudo" &&
      in_chroot root "useradd --create-home --shell /bin/bash lpt" &&
      mv "$root/root/lptanalyzer" "$root$project" &&
      in_chroot root "chown -R lpt: $project"
  } >"$logs/user.log" 2>&1 || { cat "$logs/user.log"; exit 1; }
  if [ "$as" = sudo ]; then
    echo 'lpt ALL=(ALL:ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/lpt"
    chmod 440 "$root/etc/sudoers.d/lpt"
  fi
fi

# step NAME WHO COMMAND: runs the command in the project's folder, its output into the log
# folder; sets step_status and prints one line: the time, the packages that came with it, the
# size apt fetched and the size they take on disk.
declare -A figures
step() {
  local name=$1 who=$2 command=$3 before after start seconds count kib bytes
  before=$(installed)
  in_chroot root "apt-get clean"
  start=$(date +%s)
  step_status=0
  in_chroot "$who" "cd $project && $command" >"$logs/$name.log" 2>&1 </dev/null || step_status=$?
  seconds=$(($(date +%s) - start))
  after=$(installed)
  count=$(comm -13 <(cut -d' ' -f1 <<<"$before") <(cut -d' ' -f1 <<<"$after") | wc -l)
  kib=$(join -v 2 <(cut -d' ' -f1 <<<"$before") <(echo "$after") | awk '{ s += $2 } END { print s + 0 }')
  bytes=$(find "$root/var/cache/apt/archives" -name '*.deb' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  figures[$name]="$count $bytes $kib $seconds"
  printf '%-22s %-4s exit %3d  %4d s  %s\n' "$name" "$who" "$step_status" "$seconds" "$(sizes "$count" "$bytes" "$kib")"
}

# sizes COUNT BYTES KIB: "N packages, X MB fetched, Y MB on disk" (MB of 1,000,000 bytes, as apt).
sizes() {
  awk -v n="$1" -v b="$2" -v k="$3" \
    'BEGIN { printf "%4d packages  %7.1f MB fetched  %7.1f MB on disk", n, b / 1e6, k * 1024 / 1e6 }'
}

# user_step NAME COMMAND: the step as the user the steps run as. Where that user may not install
# (AS user) and the step stopped with the line naming what to install as root, root runs that
# command (step NAME+root) and the user the step once more (NAME.again); last_step names the one
# whose log tells how the step ended.
user_step() {
  local advice
  last_step=$1
  step "$1" "$runner" "$2"
  [ "$as" = user ] && [ "$step_status" -ne 0 ] || return 0
  advice=$(sed -n 's/.*as root run: //p' "$logs/$1.log" | head -n 1)
  [ -n "$advice" ] || return 0
  echo "    $(grep -m 1 'as root run: ' "$logs/$1.log")"
  step "$1+root" root "DEBIAN_FRONTEND=noninteractive $advice -y"
  last_step=$1.again
  step "$last_step" "$runner" "$2"
}

# tests NAME BUILD_FOLDER: ctest's count, the tests that failed or did not run, and why they
# skipped (the end-to-end scripts' and GoogleTest's own words).
tests() {
  local log=$logs/$1.log
  grep -E 'tests passed|Total Test time' "$log" | sed 's/^/    /'
  sed -n '/The following tests did not run/,/^$/p; /The following tests FAILED/,/^$/p' "$log" | sed 's/^/    /'
  grep -hE '^SKIP:|\[  SKIPPED \] [^0-9]' "$root$project/$2/Testing/Temporary/LastTest.log" 2>/dev/null |
    sort | uniq -c | sed 's/^/    /' || true
}

echo "# fresh minbase$([ "$as" = root ] || echo " with sudo"): $(installed | wc -l) packages; the chroot" \
  "sees $(in_chroot root nproc) processors; the steps run as $runner in $project"

# The program as the README's first command starts it: no display here, so it ends where the
# window would open.
user_step run.sh "scripts/run.sh"
echo "    $(tail -n 1 "$logs/$last_step.log")"
[ -x "$root$project/build/lptanalyzer" ] || echo "    FAIL: scripts/run.sh built no program"

user_step test.sh "scripts/test.sh"
tests "$last_step" build

user_step package.sh "scripts/package.sh"
echo "    $(tail -n 1 "$logs/$last_step.log")"
[ "$step_status" = 0 ] || tail -n 15 "$logs/$last_step.log" | sed 's/^/    /'

user_step check_package.sh "scripts/check_package.sh"
grep -E '^(ok|FAIL) |^     |package checks' "$logs/$last_step.log" | grep -v 'spelling-error' | sed 's/^/    /'

# The package as the README installs it: with sudo, or by root for a user who may not.
deb='./build-package/packages/lptanalyzer_*.deb'  # the glob is the chroot shell's
case "$as" in
  root) step install root "apt install -y $deb" ;;
  sudo) step install lpt "sudo apt install -y $deb" ;;
  user) step install root "apt install -y $deb" ;;
esac
grep -E '^(Setting up lptanalyzer|E: )' "$logs/install.log" | sed 's/^/    /'
# shellcheck disable=SC2016  # the command's expansions are the chroot shell's
step capture "$runner" 'cd && lptanalyzer --version && lptanalyzer --capture capture.vcd &&
  echo "capture.vcd: $(wc -c <capture.vcd) bytes, $(grep -c "^#" capture.vcd) value changes"'
sed 's/^/    /' "$logs/capture.log"

# The scripts that build with clang set it up themselves: a short fuzzing run (its build needs
# neither GoogleTest nor Google Benchmark) and the tests built with clang.
user_step fuzz.sh "scripts/fuzz.sh 5"
grep -E '^== |FAILED|DONE|^Done' "$logs/$last_step.log" | sed 's/^/    /'
user_step test_clang.sh "scripts/test_clang.sh"
tests "$last_step" build-clang

# set_up NAME: the packages of the step NAME, with those that root installed for it.
set_up() {
  local count bytes kib more_count more_bytes more_kib
  read -r count bytes kib _ <<<"${figures[$1]}"
  if [ -n "${figures[$1+root]:-}" ]; then
    read -r more_count more_bytes more_kib _ <<<"${figures[$1+root]}"
    count=$((count + more_count)) bytes=$((bytes + more_bytes)) kib=$((kib + more_kib))
  fi
  echo "$count $bytes $kib"
}
summary() {
  printf '    %-40s %s\n' "$1" "$(sizes "$2" "$3" "$4")"
}
echo "# set-up figures (packages, MB fetched, MB on disk):"
read -r run_count run_bytes run_kib <<<"$(set_up run.sh)"
read -r test_count test_bytes test_kib <<<"$(set_up test.sh)"
summary "scripts/run.sh on a fresh minbase" "$run_count" "$run_bytes" "$run_kib"
summary "scripts/test.sh after it" "$test_count" "$test_bytes" "$test_kib"
summary "scripts/test.sh on a fresh minbase" $((run_count + test_count)) $((run_bytes + test_bytes)) \
  $((run_kib + test_kib))
for name in package.sh check_package.sh fuzz.sh; do
  read -r count bytes kib <<<"$(set_up "$name")"
  summary "$name after them" "$count" "$bytes" "$kib"
done
echo "# logs: $logs"
