"""The installer in a fresh Wine prefix, end to end.

Usage: installer_test.py <kestran-x-setup.exe> <work folder> <version>

A silent install (/S) puts every file, the Start-menu shortcut and the
uninstall entry in place. The installed kestran.exe, started from the
shortcut's target with Microsoft's own WebView2Loader.dll beside it and no
WebView2 runtime in the prefix, shows the missing-runtime dialog and exits
101. A silent uninstall then removes the files, the shortcut and the entry,
and keeps the user's data folder.

Runs on the test session's display (with_display.sh); the fresh prefix has a
Wine server of its own, stopped at the end.
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import time

FILES = ["kestran.exe", "WebView2Loader.dll", "LICENSE.txt",
         "THIRD-PARTY-NOTICES.txt", "uninstall.exe"]
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestran"
DATA = "app.kestran.wallet"


class Prefix:
    def __init__(self, folder):
        self.folder = folder
        # No Mono or Gecko installer dialogs; no menu entries written into
        # the build machine's own desktop by winemenubuilder.
        self.env = {**os.environ, "WINEPREFIX": folder, "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}

    def run(self, *args, timeout=300, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True,
                              text=True, timeout=timeout, check=check)

    def wine(self, *args, **kw):
        return self.run("wine", *args, **kw)

    def user_folder(self):
        (user,) = [u for u in glob.glob(os.path.join(self.folder, "drive_c", "users", "*"))
                   if os.path.basename(u) != "Public"]
        return user

    def unix(self, windows_path):
        assert windows_path[:3].upper() == "C:\\", windows_path
        return os.path.join(self.folder, "drive_c",
                            *windows_path[3:].split("\\"))

    def stop(self):
        self.run("wineserver", "-k", check=False, timeout=60)


def reg_values(prefix):
    out = prefix.wine("reg", "query", KEY, check=False)
    if out.returncode != 0:
        return None
    values = {}
    for line in out.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def shortcut_target(lnk):
    """The local base path of a shell link (MS-SHLLINK: header, optional
    item-id list, then the link info with the target's local path)."""
    with open(lnk, "rb") as f:
        data = f.read()
    assert struct.unpack_from("<I", data, 0)[0] == 0x4C, "not a shell link"
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    assert flags & 0x2, "the link has no link info"
    base_offset = struct.unpack_from("<I", data, at + 16)[0]
    end = data.index(b"\0", at + base_offset)
    return data[at + base_offset:end].decode("mbcs" if os.name == "nt" else "latin-1")


def wait_until(predicate, what, seconds):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting until {what}")
        time.sleep(0.5)


def run_through_dialog(prefix, target):
    """Starts `target`; presses Return on the "Error" dialog until it ends.
    Returns (exit status, stderr, whether the dialog was seen)."""
    program = subprocess.Popen(["wine", target], env=prefix.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True)
    seen = False
    deadline = time.monotonic() + 180
    while program.poll() is None:
        if time.monotonic() > deadline:
            program.kill()
            raise AssertionError("the program did not end")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Error$"],
                               capture_output=True, text=True, timeout=30).stdout.split()
        if found:
            seen = True
            subprocess.run(["xdotool", "windowactivate", "--sync", found[0], "key",
                            "--clearmodifiers", "Return"], capture_output=True, timeout=30)
        time.sleep(0.5)
    return program.returncode, program.stderr.read(), seen


def main():
    setup, work, version = sys.argv[1:]
    prefix = Prefix(os.path.join(work, "prefix"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        prefix.run("wineboot", "-i", timeout=600)
        user = prefix.user_folder()
        install = os.path.join(user, "AppData", "Local", "Programs", "Kestran")
        shortcut = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows",
                                "Start Menu", "Programs", "Kestran.lnk")

        prefix.wine(setup, "/S")
        assert sorted(os.listdir(install)) == sorted(FILES), os.listdir(install)
        assert os.path.isfile(shortcut), "no Start-menu shortcut"
        values = reg_values(prefix)
        assert values is not None, "no uninstall entry"
        windows_install = values["InstallLocation"]
        assert windows_install.lower().endswith(r"\appdata\local\programs\kestran"), values
        assert values["DisplayName"] == "Kestran", values
        assert values["DisplayVersion"] == version, values
        assert values["Publisher"] == "kestran", values
        assert values["DisplayIcon"] == windows_install + r"\kestran.exe,0", values
        assert values["UninstallString"] == f'"{windows_install}\\uninstall.exe"', values
        assert values["QuietUninstallString"] == f'"{windows_install}\\uninstall.exe" /S', values

        target = shortcut_target(shortcut)
        assert target.lower() == (windows_install + r"\kestran.exe").lower(), target
        status, stderr, seen = run_through_dialog(prefix, target)
        assert seen, "no missing-runtime dialog"
        assert status == 101, f"exit status {status}: {stderr}"
        assert "Failed to setup app: no WebView2 runtime is available" in stderr, stderr

        data = os.path.join(user, "AppData", "Local", DATA)
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "session-token.bin"), "wb") as f:
            f.write(b"kept")

        prefix.wine(prefix.unix(windows_install + r"\uninstall.exe"), "/S")
        # The uninstaller runs on from a copy of itself in the temporary
        # folder; its work is done when the folder has gone.
        wait_until(lambda: not os.path.exists(install), "the program folder was removed", 120)
        assert not os.path.exists(shortcut), "the shortcut stayed"
        wait_until(lambda: reg_values(prefix) is None, "the uninstall entry was removed", 60)
        with open(os.path.join(data, "session-token.bin"), "rb") as f:
            assert f.read() == b"kept", "the data folder was touched"
    finally:
        prefix.stop()
    shutil.rmtree(prefix.folder, ignore_errors=True)
    print("installed silently (files, shortcut, uninstall entry); the shortcut's "
          "target with Microsoft's loader and no runtime showed the dialog and "
          "exited 101; uninstalled silently, data folder kept")


if __name__ == "__main__":
    main()
