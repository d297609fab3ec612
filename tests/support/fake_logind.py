#!/usr/bin/env python3
"""A stand-in for systemd-logind on a private bus: answers Inhibit with the write end of a pipe
and prints one line on standard output when a lock is taken and when its holder closes it."""
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.count = 0

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        self.count += 1
        number = self.count
        read_end, write_end = os.pipe()
        say(f"taken {number}\t{what}\t{who}\t{why}\t{mode}")

        def closed(fd, _condition):
            say(f"released {number}")
            os.close(fd)
            return False

        # The read end hangs up once every copy of the write end is closed.
        GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, closed)
        handed = dbus.types.UnixFd(write_end)
        os.close(write_end)  # UnixFd keeps its own copy
        return handed


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    manager = Manager(bus)
    say("ready")
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN, lambda *_: loop.quit())
    loop.run()
    del name, manager


if __name__ == "__main__":
    main()
