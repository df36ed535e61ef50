#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How long GNOME Shell takes to answer a call that its main loop serves (a property of its own
D-Bus object), asked every 10 ms until the standard input ends. Prints one line per answer: the
moment it was asked (CLOCK_MONOTONIC, ms) and how long the answer took (ms).

    shell_answer.py   (with DBUS_SESSION_BUS_ADDRESS naming the shell's session bus)"""

import os
import select
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

bus = Gio.DBusConnection.new_for_address_sync(
    os.environ["DBUS_SESSION_BUS_ADDRESS"],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)
while not select.select([sys.stdin], [], [], 0.01)[0]:
    asked = time.monotonic()
    bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                  GLib.Variant("(ss)", ("org.gnome.Shell", "ShellVersion")), None,
                  Gio.DBusCallFlags.NONE, 5000, None)
    print(f"{asked * 1000:.3f} {(time.monotonic() - asked) * 1000:.3f}", flush=True)
