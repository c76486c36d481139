"""Helpers for tests of Windows programs under Wine on a virtual display.

The display and window manager come from with_display.sh; windows are found
and driven with xdotool, the screen is read with ImageMagick.
"""
import os
import subprocess
import time

# Bounds, well inside CTest's time-out, so that a hang fails as the step
# that hung: one X client or image tool, and one awaited state.
STEP_SECONDS = 30
WAIT_SECONDS = 90


def run_step(command, check=True, **options):
    """subprocess.run with a time bound; a hang fails naming the command."""
    try:
        return subprocess.run(command, check=check, timeout=STEP_SECONDS,
                              **options)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{' '.join(map(str, command))} did not finish "
                             f"within {STEP_SECONDS} s") from None


def xdotool(*args):
    return run_step(["xdotool", *args], capture_output=True,
               text=True).stdout.split()


def wait_for(predicate, what, process=None, seconds=WAIT_SECONDS):
    """Polls until predicate() is truthy; fails early if process ended, and
    after `seconds` naming what it waited for."""
    end = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if process is not None and process.poll() is not None:
            raise AssertionError(f"the program ended ({process.returncode}) "
                                 f"before {what}")
        if time.monotonic() > end:
            raise AssertionError(f"no {what} within {seconds} s")
        time.sleep(0.2)


def finish(process, what, seconds=WAIT_SECONDS):
    """Waits for a started program to end; kills it and fails after
    `seconds`."""
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError(f"{what} did not end within {seconds} s") from None


def windows_named(title):
    result = run_step(["xdotool", "search", "--name", f"^{title}$"], check=False,
                 capture_output=True, text=True)
    return result.stdout.split()


def grab_screen(png_path):
    """Saves the whole screen as PNG, trimmed of the empty (black) desktop
    around the windows; returns the untrimmed pixels (width, height, rgb)."""
    raw_path = png_path + ".full.png"
    run_step(["import", "-window", "root", raw_path])
    # An empty screen has nothing to trim to, which convert reports.
    run_step(["convert", raw_path, "-trim", "+repage", png_path],
        capture_output=True)
    size = run_step(["identify", "-format", "%w %h", raw_path],
               capture_output=True, text=True).stdout
    width, height = (int(v) for v in size.split())
    raw = run_step(["convert", raw_path, "-depth", "8", "rgb:-"],
              capture_output=True).stdout
    os.remove(raw_path)
    return width, height, raw
