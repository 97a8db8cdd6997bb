#!/usr/bin/env bash
# The desktop guest's test, in the guest (tests/desktop/image.sh made it): run twice at boot, from
# the host's share (/host, with the package and results/ for what the host part reads).
#   root  (lpt-desktop.service) installs the package while anna is already logged in at the seat,
#         lets her part run, then tries the port as ben, a user with no seat session: not in group
#         lp (runuser, no session), then in it (a service, systemd-run); then purges the package
#   seat  (anna's login shell on tty1) captures from /dev/parport0 at the priority RealtimeKit
#         grants, at ordinary priority for comparison, and opens the window under Xvfb
# Every finding is one "@@ NAME VALUE..." line on the serial console (the host's test reads them);
# the seat part, which may not write there, leaves its findings in /tmp/seat for the root part.
set -u
PART=${1:?usage: desktop_guest.sh root|seat}
SEAT=/tmp/seat
GO=/run/lpt-desktop-go
SLOWDOWN=$(sed -n 's/.*lpt.slowdown=\([0-9]*\).*/\1/p' /proc/cmdline)
CAPTURE_MS=$((100 * ${SLOWDOWN:-10} * 5 / 2))  # two and a half bursts of the fake's text
# Busy processes of anna's own beside her captures (lpt.busy=N; none by default): a desktop's other work.
BUSY=$(sed -n 's/.*lpt.busy=\([0-9]*\).*/\1/p' /proc/cmdline)

report() { echo "@@ $*" >/dev/ttyS0; }
fail() { report "fail $*"; }

seat_part() {
  # Once: the shell that getty starts again after this one ends only waits.
  [ -e "$SEAT/done" ] && exec sleep infinity
  until [ -e "$GO" ]; do sleep 0.2; done
  mkdir -p "$SEAT"
  cd "$SEAT" || exit 1
  {
    echo "groups $(id -Gn)"
    echo "rtprio $(ulimit -r)"
    echo "session $(loginctl show-session "$XDG_SESSION_ID" -p Seat -p Active -p Remote | sort | tr '\n' ' ')"
    echo "acl $(getfacl -cp /dev/parport0 2>/dev/null | grep "^user:$(id -un):" | tr '\n' ' ')"
  } >facts
  local busy=()
  for _ in $(seq "${BUSY:-0}"); do
    sh -c 'while :; do :; done' &
    busy+=($!)
  done
  seat_capture rt
  # Ordinary priority: the same capture with no RealtimeKit to ask (no system bus there).
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent seat_capture ordinary
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}"
  seat_window
  touch "$SEAT/done"
  exec sleep infinity
}

# seat_capture NAME: --capture of the port into NAME.vcd; its status, its lines, and the sampling
# threads' scheduling as ps shows it while the capture runs ("RR 20 lpt-sampler-0 ...").
seat_capture() {
  local name=$1 pid
  lptanalyzer --capture "$name.vcd" --port /dev/parport0 --time "${CAPTURE_MS}ms" >"$name.out" 2>"$name.err" &
  pid=$!
  seat_threads "$pid" >"$name.threads"
  wait "$pid"
  echo $? >"$name.status"
}

# seat_threads PID: the sampling threads' scheduling once the process has settled it (RealtimeKit,
# started by D-Bus on its first call, takes a moment under TCG), else as it was last seen before
# the process ended: "RR 20 lpt-sampler-0 RR 20 lpt-sampler-1"
seat_threads() {
  local threads="" now
  for _ in $(seq 40); do
    now=$(ps -L -o cls=,rtprio=,comm= -p "$1" | grep lpt-sampler | tr -s ' ' | sed 's/^ //' | tr '\n' ' ')
    [ -n "$now" ] && threads=$now
    # Both threads at real-time priority: settled (RealtimeKit is asked for one after the other).
    [ "$(grep -o RR <<<"$threads" | wc -l)" -ge 2 ] && break
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  echo "$threads"
}

# The window on an Xvfb of its own, reading the port: its start-up capture, the threads' scheduling,
# what it said; ESC ends it.
seat_window() {
  local pid window status
  Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
  DISPLAY=:7 LPTANALYZER_PORT=/dev/parport0 SDL_AUDIODRIVER=dummy lptanalyzer >window.out 2>window.err &
  pid=$!
  for _ in $(seq 300); do
    window=$(DISPLAY=:7 xdotool search --onlyvisible --name '^lptanalyzer$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "${window:-none}" >window.id
  seat_threads "$pid" >window.threads
  # The start-up's capture (64,896 samples) runs at the fake's slowed pace: give it its time.
  sleep 3
  [ -n "$window" ] && DISPLAY=:7 xdotool key --window "$window" Escape
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  echo "$status" >window.status
  kill "$xvfb"
}

# The lines of what a part said, joined: "a | b".
said() { tr '\n' '|' <"$1" | sed 's/|$//; s/|/ | /g'; }

root_part() {
  report booted "$(cut -d' ' -f1 /proc/uptime)"
  # ppdev out, so that the installation has to load it (something here loads it at boot already:
  # named below, where it is in a file).
  report ppdev-before "$(grep -c '^ppdev ' /proc/modules)" \
    "$(grep -rls '^ppdev' /etc/modules /etc/modules-load.d /usr/lib/modules-load.d 2>/dev/null | tr '\n' ' ')"
  rmmod ppdev 2>/dev/null
  report ppdev-unloaded "$(grep -c '^ppdev ' /proc/modules)"
  # What the system holds before the package, to hold against what is left after its purge.
  find / -xdev \( -path /proc -o -path /sys -o -path /run -o -path /tmp -o -path /var/log -o -path /var/cache \
    -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/lib/systemd -o -path /var/tmp -o -path /home \
    -o -path /root \) -prune -o -print | sort >/tmp/before
  # Installed as the README says, while anna is logged in at the seat.
  local deb
  deb=$(ls /host/*.deb)
  if apt-get install -y --no-install-recommends "$deb" >/tmp/install.log 2>&1; then
    report install ok
  else
    report install "failed: $(tail -n 3 /tmp/install.log | tr '\n' ' ')"
  fi
  # udev's answer to the trigger comes a moment after postinst, and the seat's ACL with it or a
  # moment later still (once, the device line came before it under TCG, the seat's facts after it).
  udevadm settle
  for _ in $(seq 50); do
    getfacl -cp /dev/parport0 2>/dev/null | grep -q '^user:[^:]' && break
    sleep 0.2
  done
  report ppdev-after "$(grep -c '^ppdev ' /proc/modules)"
  report device "$(stat -c '%U:%G %a' /dev/parport0)" "$(getfacl -cp /dev/parport0 2>/dev/null | grep '^user:[^:]' | tr '\n' ' ')"
  report files "$(dpkg -L lptanalyzer | grep -E 'modules-load|udev' | tr '\n' ' ')"
  touch "$GO"
  local waited=0
  until [ -e "$SEAT/done" ]; do
    sleep 1
    waited=$((waited + 1))
    [ "$waited" -lt 240 ] || { fail "the seat part did not finish in 240 s"; break; }
  done
  report seat-facts "$(said "$SEAT/facts")"
  local name
  for name in rt ordinary window; do
    report "seat-$name" "status $(cat "$SEAT/$name.status" 2>/dev/null)" "threads $(cat "$SEAT/$name.threads" 2>/dev/null)" \
      "said $(said "$SEAT/$name.err" 2>/dev/null)"
  done
  report window-id "$(cat "$SEAT/window.id")"
  cp "$SEAT"/*.vcd /host/results/ 2>/dev/null

  # ben: no seat session; first without the group (runuser opens no logind session), then in it,
  # as a service's user (systemd-run: a unit of the system manager, no session either).
  runuser -u ben -- lptanalyzer --capture /tmp/ben-out.vcd --port /dev/parport0 --time 100ms >/tmp/ben1.out 2>/tmp/ben1.err
  report noseat-nogroup "status $?" "said $(said /tmp/ben1.err)"
  usermod -aG lp ben
  systemd-run --quiet --wait --pipe --uid=ben --gid=ben -p SupplementaryGroups=lp -p PrivateTmp=no \
    lptanalyzer --capture /tmp/ben-service.vcd --port /dev/parport0 --time 300ms >/tmp/ben2.out 2>/tmp/ben2.err
  report noseat-service "status $?" "said $(said /tmp/ben2.err)"

  # The purge: nothing of the package left, the seat user's ACL taken back.
  apt-get purge -y lptanalyzer >/tmp/purge.log 2>&1 || report purge "failed: $(tail -n 3 /tmp/purge.log | tr '\n' ' ')"
  udevadm settle
  find / -xdev \( -path /proc -o -path /sys -o -path /run -o -path /tmp -o -path /var/log -o -path /var/cache \
    -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/lib/systemd -o -path /var/tmp -o -path /home \
    -o -path /root \) -prune -o -print | sort >/tmp/after
  report purge-left "$(comm -3 /tmp/before /tmp/after | tr -d '\t' | tr '\n' ' ')"
  report purge-acl "$(getfacl -cp /dev/parport0 2>/dev/null | grep '^user:[^:]' | tr '\n' ' ')"
  report finished "$(cut -d' ' -f1 /proc/uptime)"
}

case "$PART" in
  root) root_part ;;
  seat) seat_part ;;
  *) exit 2 ;;
esac
