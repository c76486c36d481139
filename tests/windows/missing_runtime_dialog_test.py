"""The program on a machine without the web view's runtime: the task dialog.

Usage: missing_runtime_dialog_test.py <emulator...> -- <kestran.exe> <WebView2Loader.dll> <work folder>

The program runs from a folder of its own with Microsoft's WebView2Loader.dll
beside it, as installed; Wine has no WebView2 runtime, so the loader finds
none.

It shows the dialog titled "Kestran" (a screenshot is left in the work
folder); Return closes it; choosing its link starts the default browser with
the download page while the dialog stays; after the dialog the program ends
with status 101, the reason on stderr.
"""
import os
import shutil
import subprocess
import sys

from x11_session import finish, grab_screen, run_step, wait_for, windows_named, xdotool

DOWNLOAD_URL = "https://developer.microsoft.com/microsoft-edge/webview2/"


def link_center(width, height, rgb):
    """A point on the link's text: the link is the only bright blue text, and
    its underline is the longest bright blue row (the focused button's frame
    is blue too, but shorter)."""
    rows = {}
    for y in range(height):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        xs = [x for x in range(width)
              if row[3 * x + 2] > 200 and row[3 * x] < 120 and
              row[3 * x + 1] > 100]
        if xs:
            rows[y] = xs
    if not rows:
        return None
    underline = max(rows, key=lambda y: len(rows[y]))
    xs = rows[underline]
    if len(xs) < 100:
        return None  # not drawn yet
    return (xs[0] + xs[-1]) // 2, underline - 5


def main():
    split = sys.argv.index("--")
    emulator, (built_exe, loader, work) = sys.argv[1:split], sys.argv[split + 1:]
    os.makedirs(os.path.join(work, "bin"), exist_ok=True)
    exe = os.path.join(work, "bin", "kestran.exe")
    shutil.copyfile(built_exe, exe)
    shutil.copyfile(loader, os.path.join(work, "bin", "WebView2Loader.dll"))
    # The default browser: Wine hands URLs to the programs this value names.
    browser_log = os.path.join(work, "browser.log")
    browser = os.path.join(work, "browser.sh")
    with open(browser, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{browser_log}"\n')
    os.chmod(browser, 0o755)
    if os.path.exists(browser_log):
        os.remove(browser_log)
    run_step([*emulator, "reg", "add", r"HKCU\Software\Wine\WineBrowser",
         "/v", "Browsers", "/t", "REG_SZ", "/d", browser, "/f"],
        capture_output=True)

    # First run: the dialog as it opens, closed at once with Return, which
    # its OK button, focused from the start, takes.
    shot = os.path.join(work, "missing-runtime-dialog.png")
    with Run(emulator, exe) as run:
        wait_for(lambda: link_center(*grab_screen(shot)), "the dialog was drawn",
                 run.program)
        xdotool("windowactivate", "--sync", run.dialog)
        xdotool("key", "--clearmodifiers", "Return")
    assert not os.path.exists(browser_log), "Return opened the browser"

    # Second run: the link opens the download page in the default browser and
    # the dialog stays. A clicked link keeps the focus (Return would open it
    # again), so Tab moves on to OK before Return.
    with Run(emulator, exe) as run:
        center = wait_for(lambda: link_center(*grab_screen(shot + ".2.png")),
                          "the dialog was drawn", run.program)
        os.remove(shot + ".2.png")
        xdotool("mousemove", "--sync", str(center[0]), str(center[1]),
                "click", "1")
        opened = wait_for(lambda: os.path.exists(browser_log) and
                          open(browser_log).read().strip(),
                          "the browser was started", run.program)
        assert opened == DOWNLOAD_URL, opened
        assert run.program.poll() is None, "the dialog closed with the link"
        assert windows_named("Kestran") == [run.dialog], "the dialog is gone"
        xdotool("windowactivate", "--sync", run.dialog)
        xdotool("key", "--clearmodifiers", "Tab", "Return")
    with open(browser_log) as f:
        assert f.read().splitlines() == [DOWNLOAD_URL], "opened more than once"
    print("dialog shown; Return closes it; its link opens the browser and "
          "the dialog stays; exit 101 with the reason on stderr")


class Run:
    """One run of the program up to its dialog; on leaving, the dialog must
    be gone and the program ended with 101 and its reason on stderr."""

    def __init__(self, emulator, exe):
        self.command = [*emulator, exe]

    def __enter__(self):
        self.program = subprocess.Popen(self.command, stderr=subprocess.PIPE,
                                        text=True)
        self.dialog = wait_for(lambda: windows_named("Kestran"), "the dialog",
                               self.program)[0]
        return self

    def __exit__(self, error_type, *_):
        if error_type is not None:
            self.program.kill()
            self.program.wait()
            return False
        status = finish(self.program, "the program after its dialog closed")
        stderr = self.program.stderr.read()
        assert status == 101, f"exit status {status}"
        assert "Failed to setup app: no WebView2 runtime is available" in stderr, stderr
        assert not windows_named("Kestran"), "the dialog stayed"
        return False

if __name__ == "__main__":
    main()
