#!/usr/bin/python3
"""A stand-in for RealtimeKit (org.freedesktop.RealtimeKit1) on a private D-Bus bus, for the tests.

It answers as RealtimeKit does: the properties MaxRealtimePriority and RTTimeUSecMax, and
MakeThreadRealtime(thread, priority) for a thread of the caller's process, which it refuses where
the process's RLIMIT_RTTIME (its hard value) is unlimited or above RTTimeUSecMax, or the priority
above the maximum; granted, it sets SCHED_RR | SCHED_RESET_ON_FORK on the thread, which only a
stand-in with the rights can (root): else its refusal is the system's.

Every call is one line in the log: "granted TID PRIORITY RTTIME_US" or "refused TID PRIORITY
RTTIME_US REASON".

Usage: fake_realtime_kit.py LOG [--refuse] [--max-priority N] [--rttime-max US]
The bus is the session bus of DBUS_SESSION_BUS_ADDRESS (a private dbus-daemon of the test's own);
the stand-in prints "ready" on its standard output once it owns the name.
"""
import argparse
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.RealtimeKit1"
PATH = "/org/freedesktop/RealtimeKit1"
ACCESS_DENIED = "org.freedesktop.DBus.Error.AccessDenied"


def hard_rttime_us(pid):
    """The process's RLIMIT_RTTIME hard value in microseconds, None where unlimited."""
    with open(f"/proc/{pid}/limits") as limits:
        for line in limits:
            if line.startswith("Max realtime timeout"):
                hard = line.split()[4]
                return None if hard == "unlimited" else int(hard)
    return None


class Kit(dbus.service.Object):
    def __init__(self, bus, options, log):
        super().__init__(bus, PATH)
        self.bus = bus
        self.options = options
        self.log = log

    def note(self, line):
        self.log.write(line + "\n")
        self.log.flush()

    @dbus.service.method(NAME, in_signature="tu", out_signature="", sender_keyword="sender")
    def MakeThreadRealtime(self, thread, priority, sender=None):
        pid = int(self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "GetConnectionUnixProcessID", "s", (sender,)))
        rttime = hard_rttime_us(pid)
        facts = f"{int(thread)} {int(priority)} {rttime if rttime is not None else 'unlimited'}"

        def refuse(reason):
            self.note(f"refused {facts} {reason}")
            raise dbus.exceptions.DBusException(reason, name=ACCESS_DENIED)

        if self.options.refuse:
            refuse("refusing")
        if rttime is None or rttime > self.options.rttime_max:
            refuse("rttime")
        if priority > self.options.max_priority:
            refuse("priority")
        if not os.path.exists(f"/proc/{pid}/task/{int(thread)}"):
            refuse("thread")
        try:
            os.sched_setscheduler(int(thread), os.SCHED_RR | os.SCHED_RESET_ON_FORK, os.sched_param(int(priority)))
        except OSError as error:
            refuse(f"errno-{error.errno}")
        self.note(f"granted {facts}")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if prop == "MaxRealtimePriority":
            return dbus.Int32(self.options.max_priority)
        if prop == "RTTimeUSecMax":
            return dbus.Int64(self.options.rttime_max)
        if prop == "MinNiceLevel":
            return dbus.Int32(-15)
        raise dbus.exceptions.DBusException(prop, name="org.freedesktop.DBus.Error.UnknownProperty")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--max-priority", type=int, default=20)
    parser.add_argument("--rttime-max", type=int, default=200000)
    options = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    with open(options.log, "a") as log:
        kit = Kit(bus, options, log)
        name = dbus.service.BusName(NAME, bus)
        print("ready", flush=True)
        GLib.MainLoop().run()
        del kit, name


if __name__ == "__main__":
    sys.exit(main())
