#!/usr/bin/env bash
# The port's permissions as udev makes them on Debian (root:lp, 0660), on Debian's real ppdev: a
# user in group lp captures through /dev/parport0 (at ordinary priority, which the program says);
# a user outside it is told in one line that the port cannot be opened and how to join the group
# (usermod, which a minimal system has, not adduser), status 1, nothing written; with
# LPTANALYZER_PORT unset the same user gets the generator, and the line says why and how.
#
#   bash tests/kernel/permissions_test.sh BUILD_DIR
set -u
# shellcheck source=kernel_lib.sh
. "$(dirname "$0")/kernel_lib.sh"

refused='lptanalyzer: Druckerport /dev/parport0 lässt sich nicht öffnen: Zugriff verweigert; Abhilfe: als root „usermod -aG lp lpt-out“, dann neu anmelden'

guest_main() {
  kernel_users
  local status
  kernel_report device "$(stat -c '%U:%G %a' /dev/parport0)"
  [ "$(stat -c '%U:%G %a' /dev/parport0)" = "root:lp 660" ] || test_fail "the device is $(stat -c '%U:%G %a' /dev/parport0)"

  kernel_as lpt-in "$(kernel_program)" --capture in.vcd --port /dev/parport0 --samples 100000 >in.out 2>in.err
  status=$?
  kernel_report in-group-lp "status $status: $(cat in.out) / $(cat in.err)"
  [ "$status" -eq 0 ] || test_fail "the user in group lp: status $status; $(cat in.err)"
  grep -q "one sample every .*, Druckerport /dev/parport0)" /tmp/home-lpt-in/in.vcd ||
    test_fail "the user in group lp: the dump does not name the port"

  kernel_as lpt-out "$(kernel_program)" --capture out.vcd --port /dev/parport0 --samples 100000 >out.out 2>out.err
  status=$?
  kernel_report outside-lp "status $status: $(cat out.err)"
  [ "$status" -eq 1 ] || test_fail "the user outside group lp: status $status; $(cat out.err)"
  [ "$(cat out.err)" = "$refused" ] || test_fail "the user outside group lp was told '$(cat out.err)'"
  [ ! -e /tmp/home-lpt-out/out.vcd ] || test_fail "the refused capture wrote out.vcd"

  kernel_as lpt-out env -u LPTANALYZER_PORT "$(kernel_program)" --capture unset.vcd --samples 1000 >unset.out 2>unset.err
  status=$?
  kernel_report outside-lp-unset "status $status: $(cat unset.err)"
  [ "$status" -eq 0 ] || test_fail "the user outside group lp, the port not named: status $status; $(cat unset.err)"
  grep -qxF "$refused; Eingang ist der Signalgenerator" unset.err ||
    test_fail "the user outside group lp, the port not named, was told '$(cat unset.err)'"
}

host_main() {
  sed -n 's/^@@ \(device\|in-group-lp\|outside-lp\|outside-lp-unset\) /\1: /p' "$KERNEL_RUN/console"
}

kernel_test "$@"
