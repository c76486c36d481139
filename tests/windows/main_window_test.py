"""The Win32 main window without its web view (window_probe.exe): title,
inner size at 96 and 144 DPI, the minimum inner size answered by the window
procedure, the icon, and a polite close through the window manager ending
the program with status 0.

Usage: main_window_test.py <emulator...> -- <window_probe.exe>
"""
import json
import select
import subprocess
import sys

from x11_session import finish, run_step, wait_for, windows_named, xdotool

TITLE = "KESTRAN \u2014 Monero Wallet"


def set_dpi(emulator, dpi):
    # Wine's display scale, as its configuration dialog sets it.
    run_step([*emulator, "reg", "add", r"HKCU\Control Panel\Desktop",
         "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
        capture_output=True)


def check_at(emulator, probe, dpi):
    set_dpi(emulator, dpi)
    program = subprocess.Popen([*emulator, probe], stdout=subprocess.PIPE,
                               text=True)
    try:
        ready, _, _ = select.select([program.stdout], [], [], 90)
        assert ready, "the probe printed no facts within 90 s"
        facts = json.loads(program.stdout.readline())
        scale = dpi / 96
        assert facts["dpi"] == dpi, facts
        title = bytes(ord(c) for c in facts["title_utf8_bytes"]).decode()
        assert title == TITLE, title
        assert len(title.encode()) == 25
        assert facts["inner"] == [round(680 * scale), round(900 * scale)], facts
        assert facts["min_inner"] == [round(420 * scale),
                                      round(600 * scale)], facts
        assert facts["icon"], "no window icon"
        # What the window manager shows is the same title.
        window = wait_for(lambda: windows_named(TITLE), "the window", program)
        assert len(window) == 1, window
        # Alt+F4 is openbox's close: it asks the window to close, as the
        # close button does. On a loaded machine the key can come before
        # openbox has given the window the focus, and then nothing closes;
        # so it is pressed again while the window is still there.
        for _ in range(5):
            xdotool("windowactivate", "--sync", window[0])
            xdotool("key", "--clearmodifiers", "alt+F4")
            try:
                status = program.wait(timeout=15)
                break
            except subprocess.TimeoutExpired:
                if not windows_named(TITLE):
                    break
        status = finish(program, "the window probe after Alt+F4")
    finally:
        if program.poll() is None:
            program.kill()
    assert status == 0, f"exit status {status} at {dpi} DPI"
    print(f"{dpi} DPI: {facts}")


def main():
    split = sys.argv.index("--")
    emulator, (probe,) = sys.argv[1:split], sys.argv[split + 1:]
    try:
        for dpi in (96, 144):
            check_at(emulator, probe, dpi)
    finally:
        set_dpi(emulator, 96)


if __name__ == "__main__":
    main()
