#!/usr/bin/env python3
"""A stand-in for systemd-logind on a private bus: answers Inhibit with the write end of a pipe
and prints one line on standard output when a lock is taken and when its holder closes it.

--answer-after MS answers each call that late, and --never-answer never does: each call is then
told when it arrives ("asked N"), and a lock only when its answer goes out."""
import argparse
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
    def __init__(self, bus, answer_after, never):
        super().__init__(bus, "/org/freedesktop/login1")
        self.count = 0
        self.answer_after = answer_after
        self.never = never
        self.asked = 0
        self.unanswered = []  # calls never answered stay here

    def lock(self, what, who, why, mode):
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

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, what, who, why, mode, reply, error):
        if self.answer_after is None and not self.never:
            reply(self.lock(what, who, why, mode))
            return
        self.asked += 1
        say(f"asked {self.asked}\t{who}")
        if self.never:
            self.unanswered.append((reply, error))
            return

        def late():
            reply(self.lock(what, who, why, mode))
            return False

        GLib.timeout_add(self.answer_after, late)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--answer-after", type=int, default=None)
    parser.add_argument("--never-answer", action="store_true")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    manager = Manager(bus, args.answer_after, args.never_answer)
    say("ready")
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN, lambda *_: loop.quit())
    loop.run()
    del name, manager


if __name__ == "__main__":
    main()
