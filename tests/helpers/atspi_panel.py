#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader reads of Tavelo, through AT-SPI (pyatspi), for the tests.

  atspi_panel.py desktop  lists the programs on the bus (and so starts its registry)
  atspi_panel.py tree     prints the tree of Tavelo's windows, one accessible per line:
                          depth, role, name, description, states, and a text's text and caret
  atspi_panel.py events   reads Tavelo's tree, if it is there, then prints "ready", then the
                          events a screen reader announces, one per line (type, the source's
                          role and name, detail1, and "focused" if the source has the focus as
                          this reader holds it), until it is stopped; when a menu's item takes
                          the focus, also the menu, as "menu" and a tree line for each of its
                          items (popup menus are found only so). Like a screen reader, it keeps
                          what it has read of an object, and learns of a change only as an
                          event tells it.
"""
import sys

import pyatspi
from gi.repository import GLib

STATES = ("active", "editable", "focusable", "focused", "selectable", "selected", "showing",
          "checkable", "checked", "enabled")


def line(accessible):
    held = {pyatspi.stateToString(state) for state in accessible.getState().getStates()}
    shown = [name for name in STATES if name in held]
    text = ""
    try:
        field = accessible.queryText()
        text = "|text=%s|caret=%d" % (field.getText(0, -1), field.caretOffset)
    except NotImplementedError:
        pass
    return "%s|%s|%s|%s%s" % (accessible.getRoleName(), accessible.name, accessible.description,
                              ",".join(shown), text)


def dump(accessible, depth):
    print("%d|%s" % (depth, line(accessible)))
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            dump(child, depth + 1)


def tavelo():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == "Tavelo":
            return application
    return None


def read(accessible):
    accessible.getState()
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            read(child)


def events():
    def announce(event):
        source = event.source
        focused = source.getState().contains(pyatspi.STATE_FOCUSED)
        print("%s|%s|%s|%d|%s" % (event.type, source.getRoleName(), source.name, event.detail1,
                                  "focused" if focused else ""), flush=True)
        if event.type.startswith("object:state-changed:focused") and event.detail1 == 1 \
                and source.getRoleName() == "menu item":
            menu = source.parent
            print("menu", flush=True)
            for index in range(menu.childCount):
                print("1|%s" % line(menu.getChildAtIndex(index)), flush=True)

    for kind in ("object:state-changed:focused", "object:state-changed:selected",
                 "object:children-changed", "object:text-changed", "object:text-caret-moved",
                 "object:property-change:accessible-name"):
        pyatspi.Registry.registerEventListener(announce, kind)

    # Read from the event loop, as a screen reader reads: only there does AT-SPI keep it.
    def ready():
        application = tavelo()
        if application is not None:
            read(application)
        print("ready", flush=True)
        return False

    GLib.idle_add(ready)
    pyatspi.Registry.start()


if __name__ == "__main__":
    if sys.argv[1:] == ["tree"]:
        application = tavelo()
        if application is None:
            sys.exit("Tavelo is not on the accessibility bus")
        dump(application, 0)
    elif sys.argv[1:] == ["desktop"]:
        for application in pyatspi.Registry.getDesktop(0):
            print(application.name if application is not None else "")
    elif sys.argv[1:] == ["events"]:
        events()
    else:
        sys.exit(__doc__)
