#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A GTK 3 program's copy: puts the text of FILE on the clipboard as any GTK 3 program does, and
# serves it until it is stopped:
#   gtk_copy.py FILE
# Prints "ready" once GTK holds the clipboard. On X11 (GDK_BACKEND=x11) it needs no window.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    if len(sys.argv) != 2:
        return 2
    with open(sys.argv[1], encoding="utf-8", newline="") as file:
        text = file.read()
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    clipboard.set_text(text, -1)
    print("ready", flush=True)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
