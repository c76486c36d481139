#!/usr/bin/python3
"""Prints, as one JSON list, the names of the push buttons that the
accessibility tree (AT-SPI) shows in the applications on this D-Bus session.
It waits until a button with each name given on the command line is listed,
or until the time limit passes, and then prints what it found either way.

Usage: a11y_buttons.py <seconds> <button name>...
"""

import json
import sys
import time

import pyatspi

MAX_DEPTH = 60


def buttons(node, depth, found):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            found.append(node.name)
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # the node went away while it was read
        return
    for child in children:
        buttons(child, depth + 1, found)


def main():
    limit = time.monotonic() + float(sys.argv[1])
    wanted = set(sys.argv[2:])
    desktop = pyatspi.Registry.getDesktop(0)
    while True:
        found = []
        buttons(desktop, 0, found)
        if wanted.issubset(found) or time.monotonic() > limit:
            print(json.dumps(found))
            return
        time.sleep(0.2)


main()
