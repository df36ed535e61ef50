#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A GTK text window, the application in front on GNOME, where GTK speaks the compositor's
# text-input protocol and so meets the input method as GNOME's own programs do:
#   gtk_text_window.py OUTPUT_FILE [FOCUS_FILE]
# Same contract as text_window: the whole content written to OUTPUT_FILE after every change,
# "in MS" / "out MS" (the monotonic clock, in milliseconds) appended to FOCUS_FILE.
import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def write_atomically(path, data):
    temporary = path + ".new"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(data)
    os.replace(temporary, path)


def main():
    if len(sys.argv) < 2:
        return 2
    output = sys.argv[1]
    focus_log = sys.argv[2] if len(sys.argv) > 2 else None

    window = Gtk.Window(title="gtk-text-window")
    window.set_default_size(400, 200)
    view = Gtk.TextView()
    window.add(view)
    buffer = view.get_buffer()

    def changed(_buffer):
        start, end = buffer.get_bounds()
        write_atomically(output, buffer.get_text(start, end, True))

    buffer.connect("changed", changed)
    if focus_log:

        def focus(_window, _param):
            stamp = time.monotonic() * 1000
            with open(focus_log, "a", encoding="utf-8") as out:
                out.write(("in " if window.is_active() else "out ") + f"{stamp:.3f}\n")

        window.connect("notify::is-active", focus)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
