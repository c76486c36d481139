"""Helpers for tests of Windows programs under Wine on a virtual display.

The display and window manager come from with_display.sh; windows are found
and driven with xdotool, the screen is read with ImageMagick.
"""
import os
import subprocess
import time


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True,
                          text=True).stdout.split()


def wait_for(predicate, what, process=None):
    """Polls until predicate() is truthy; fails early if process ended.

    There is no time limit of its own: CTest's time-out bounds the test.
    """
    while True:
        value = predicate()
        if value:
            return value
        if process is not None and process.poll() is not None:
            raise AssertionError(f"the program ended ({process.returncode}) "
                                 f"before {what}")
        time.sleep(0.2)


def windows_named(title):
    result = subprocess.run(["xdotool", "search", "--name", f"^{title}$"],
                            capture_output=True, text=True)
    return result.stdout.split()


def grab_screen(png_path):
    """Saves the whole screen as PNG, trimmed of the empty (black) desktop
    around the windows; returns the untrimmed pixels (width, height, rgb)."""
    raw_path = png_path + ".full.png"
    subprocess.run(["import", "-window", "root", raw_path], check=True)
    # An empty screen has nothing to trim to, which convert reports.
    subprocess.run(["convert", raw_path, "-trim", "+repage", png_path],
                   check=True, capture_output=True)
    size = subprocess.run(["identify", "-format", "%w %h", raw_path],
                          check=True, capture_output=True, text=True).stdout
    width, height = (int(v) for v in size.split())
    raw = subprocess.run(["convert", raw_path, "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    os.remove(raw_path)
    return width, height, raw
