"""The installer in a fresh Wine prefix, end to end: a table of scenarios.

Usage: installer_test.py <setup.exe> <older setup.exe> <instance_lock_probe.exe>
                         <run_command_line.exe> <work folder> <version> <older version>

Each row installs silently (/S) from a clean state, checks the folder, the
Start-menu shortcut, the uninstall entry's values, the exit status and what
the installer logged, and then runs the entry's QuietUninstallString as
Windows runs a registered command (run_command_line.exe): when its exit is
seen, the files, the shortcut and the entry are gone and the
user's data folder is kept. The rows: a fresh install; over an older
version in the default folder; over an older version in a folder given with
/D=; a second /D= beside an older version (the older copy goes); the
program's instance lock held by a probe (install and uninstall refuse, exit
3, nothing changed); no runtime registered versus a registered runtime
version. Each install registers the handler of monero: links (the user's
own classes key: its name, "URL Protocol", icon and command) and the
uninstall removes it, unless another program has taken the links over since:
then its handler stays as it was. The fresh row also starts the installed kestran.exe from the
shortcut's target: with Microsoft's own WebView2Loader.dll and no runtime in
the prefix it shows the missing-runtime dialog and exits 101.

Runs on the test session's display (with_display.sh); the fresh prefix has a
Wine server of its own, stopped at the end.
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

FILES = ["kestran.exe", "WebView2Loader.dll", "LICENSE.txt",
         "THIRD-PARTY-NOTICES.txt", "uninstall.exe"]
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestran"
RUNTIME_KEY = (r"HKCU\Software\Microsoft\EdgeUpdate\Clients"
               r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")
DATA = "app.kestran.wallet"
LINK_KEY = r"HKCU\Software\Classes\monero"
# Another wallet's handler of monero: links.
OTHER_COMMAND = r'"C:\Other Wallet\wallet.exe" "%1"'
DEFAULT = r"C:\users\{user}\AppData\Local\Programs\Kestran"
CUSTOM = r"C:\Apps\KestranWallet"
OTHER = r"C:\Apps\Elsewhere"
EXIT_RUNNING = 3


class Prefix:
    def __init__(self, folder):
        self.folder = folder
        # No Mono or Gecko installer dialogs; no menu entries written into
        # the build machine's own desktop by winemenubuilder.
        self.env = {**os.environ, "WINEPREFIX": folder, "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}

    def run(self, *args, timeout=300, check=True):
        """Runs a command to its exit. Its output goes to unnamed files, not
        pipes: a Windows program's first window starts Wine's desktop
        process (explorer.exe), which inherits the program's output and
        lives as long as any other program of the prefix does (the lock
        probe), so the end of a pipe would come minutes after the exit."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(
                list(args), status, out.read().decode("utf-8", "replace"),
                err.read().decode("utf-8", "replace"))
        if check:
            result.check_returncode()
        return result

    def wine(self, *args, **kw):
        return self.run("wine", *args, **kw)

    def user_folder(self):
        (user,) = [u for u in glob.glob(os.path.join(self.folder, "drive_c", "users", "*"))
                   if os.path.basename(u) != "Public"]
        return user

    def unix(self, windows_path):
        assert windows_path[:3].upper() == "C:\\", windows_path
        return os.path.join(self.folder, "drive_c", *windows_path[3:].split("\\"))

    def stop(self):
        self.run("wineserver", "-k", check=False, timeout=60)


def reg_values(prefix, key=KEY):
    out = prefix.wine("reg", "query", key, check=False)
    if out.returncode != 0:
        return None
    values = {}
    for line in out.stdout.splitlines():
        # "    <name>    REG_<type>    <data>"; names and data may hold
        # spaces ("URL Protocol"), data may be empty.
        found = re.match(r"^ {4}(.+?) {4}(REG_[A-Z_]+)(?: {4}(.*))?$", line.rstrip("\r\n"))
        if found:
            values[found.group(1)] = (found.group(3) or "").rstrip()
    return values


def link_handler(prefix):
    """The monero: link handler's values as [name, URL Protocol, icon,
    command] (the default value's name as reg prints it), or None."""
    top = reg_values(prefix, LINK_KEY)
    if top is None:
        return None
    default = lambda values: None if values is None else values.get("(Default)")
    return [default(top), top.get("URL Protocol"),
            default(reg_values(prefix, LINK_KEY + r"\DefaultIcon")),
            default(reg_values(prefix, LINK_KEY + r"\shell\open\command"))]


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
    return data[at + base_offset:end].decode("latin-1")


def run_through_dialog(prefix, target):
    """Starts `target`; presses Return on the "Kestran" error dialog until it ends.
    Returns (exit status, stderr, whether the dialog was seen)."""
    # Its stderr goes to an unnamed file, read once it has ended (see Prefix.run).
    stderr = tempfile.TemporaryFile()
    program = subprocess.Popen(["wine", target], env=prefix.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=stderr)
    seen = False
    deadline = time.monotonic() + 180
    while program.poll() is None:
        if time.monotonic() > deadline:
            program.kill()
            raise AssertionError("the program did not end")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kestran$"],
                               capture_output=True, text=True, timeout=30).stdout.split()
        if found:
            seen = True
            subprocess.run(["xdotool", "windowactivate", "--sync", found[0], "key",
                            "--clearmodifiers", "Return"], capture_output=True, timeout=30)
        time.sleep(0.5)
    with stderr:
        stderr.seek(0)
        return program.returncode, stderr.read().decode("utf-8", "replace"), seen


class LockProbe:
    """The program's instance lock held by a small probe, as a running
    Kestran holds it, until the context ends."""

    def __init__(self, prefix, probe, work):
        self.prefix, self.probe = prefix, probe
        self.go = os.path.join(work, "release-lock")

    def __enter__(self):
        if os.path.exists(self.go):
            os.remove(self.go)
        self.process = subprocess.Popen(
            ["wine", self.probe, "Z:" + self.go.replace("/", "\\")], env=self.prefix.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline().strip()  # bounded: the probe ends in 2 min
        assert line == "held", f"the probe did not take the lock: {line!r}"
        return self

    def __exit__(self, *_):
        open(self.go, "w").close()
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return False


class Installer:
    def __init__(self, prefix, setup, older, version, older_version, runner, work):
        self.prefix, self.setup, self.older = prefix, setup, older
        self.version, self.older_version = version, older_version
        self.runner, self.work = runner, work
        user = prefix.user_folder()
        self.user = os.path.basename(user)
        self.shortcut = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows",
                                     "Start Menu", "Programs", "Kestran.lnk")
        self.data = os.path.join(user, "AppData", "Local", DATA)
        temp = prefix.wine("cmd", "/c", "echo %TEMP%").stdout.strip()
        self.log = os.path.join(prefix.unix(temp), "Kestran-setup.log")

    def folder(self, windows):
        return windows.replace("{user}", self.user)

    def install(self, setup, folder=None):
        args = [setup, "/S"] + ([f"/D={self.folder(folder)}"] if folder else [])
        return self.prefix.wine(*args, check=False).returncode

    def read_log(self):
        if not os.path.exists(self.log):
            return ""
        with open(self.log, encoding="latin-1") as f:
            return f.read()

    def set_runtime(self, version):
        if version is None:
            self.prefix.wine("reg", "delete", RUNTIME_KEY, "/f", check=False)
        else:
            self.prefix.wine("reg", "add", RUNTIME_KEY, "/v", "pv", "/t", "REG_SZ",
                             "/d", version, "/f")

    def check_installed(self, row, folder, version):
        """The folder, the shortcut and the entry of one installed copy."""
        windows = self.folder(folder)
        unix = self.prefix.unix(windows)
        assert sorted(os.listdir(unix)) == sorted(FILES), (row, os.listdir(unix))
        assert os.path.isfile(self.shortcut), f"{row}: no Start-menu shortcut"
        target = shortcut_target(self.shortcut)
        assert target.lower() == (windows + r"\kestran.exe").lower(), (row, target)
        values = reg_values(self.prefix)
        assert values is not None, f"{row}: no uninstall entry"
        size = sum(os.path.getsize(os.path.join(unix, f)) for f in FILES)
        expected = {
            "DisplayName": "Kestran",
            "DisplayVersion": version,
            "Publisher": "Kestran",
            "URLInfoAbout": "https://kestran.app",
            "DisplayIcon": windows + r"\kestran.exe,0",
            "InstallLocation": windows,
            "UninstallString": f'"{windows}\\uninstall.exe"',
            "QuietUninstallString":
                r'"C:\windows\system32\cmd.exe" /d /c copy /y "' + windows +
                r'\uninstall.exe" "%TEMP%\Kestran-uninstall.exe" >nul && start "" /wait '
                r'"%TEMP%\Kestran-uninstall.exe" /S _?=' + windows,
            "NoModify": "0x1",
            "NoRepair": "0x1",
        }
        got = {k: values.get(k) for k in expected}
        assert {k: v.lower() for k, v in got.items() if v} == \
            {k: v.lower() for k, v in expected.items()}, (row, values)
        estimated = int(values["EstimatedSize"], 16)
        assert abs(estimated - size // 1024) <= len(FILES), (row, estimated, size)
        handler = link_handler(self.prefix)
        assert handler is not None, f"{row}: no handler of monero: links"
        assert [v.lower() for v in handler] == [v.lower() for v in [
            "URL:Monero payment request", "", windows + r"\kestran.exe,0",
            f'"{windows}\\kestran.exe" "%1"']], (row, handler)
        return windows

    def take_links_over(self):
        """Another wallet registers itself for monero: links."""
        self.prefix.wine("reg", "add", LINK_KEY, "/ve", "/d", "URL:Other wallet", "/f")
        self.prefix.wine("reg", "add", LINK_KEY, "/v", "URL Protocol", "/d", "", "/f")
        self.prefix.wine("reg", "add", LINK_KEY + r"\shell\open\command", "/ve",
                         "/d", OTHER_COMMAND, "/f")

    def quiet_uninstall(self, row, windows, expect=0, links_taken=False):
        """Runs the entry's QuietUninstallString; returns when it has."""
        command = os.path.join(self.work, "quiet-uninstall.txt")
        with open(command, "w", encoding="utf-8") as f:
            f.write(reg_values(self.prefix)["QuietUninstallString"])
        status = self.prefix.wine(self.runner, "Z:" + command.replace("/", "\\"),
                                  check=False).returncode
        assert status == expect, f"{row}: quiet uninstall exit {status}"
        if expect != 0:
            return
        # No waiting: its exit is the end of its work.
        assert not os.path.exists(self.prefix.unix(windows)), f"{row}: the folder stayed"
        assert not os.path.exists(self.shortcut), f"{row}: the shortcut stayed"
        assert reg_values(self.prefix) is None, f"{row}: the entry stayed"
        handler = link_handler(self.prefix)
        if links_taken:
            assert handler is not None and handler[3] == OTHER_COMMAND, \
                f"{row}: another program's link handler was touched: {handler}"
        else:
            assert handler is None, f"{row}: the link handler stayed: {handler}"
        with open(os.path.join(self.data, "session-token.bin"), "rb") as f:
            assert f.read() == b"kept", f"{row}: the data folder was touched"

    def clean(self):
        if os.path.exists(self.log):
            os.remove(self.log)
        for folder in (DEFAULT, CUSTOM, OTHER):
            shutil.rmtree(self.prefix.unix(self.folder(folder)), ignore_errors=True)
        self.prefix.wine("reg", "delete", KEY, "/f", check=False)
        self.prefix.wine("reg", "delete", LINK_KEY, "/f", check=False)
        if os.path.exists(self.shortcut):
            os.remove(self.shortcut)
        self.set_runtime(None)
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "session-token.bin"), "wb") as f:
            f.write(b"kept")


def main():
    setup, older, probe, runner, work, version, older_version = sys.argv[1:]
    prefix = Prefix(os.path.join(work, "prefix"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        prefix.run("wineboot", "-i", timeout=600)
        t = Installer(prefix, setup, older, version, older_version, runner, work)

        # [row, runtime pv or None, older copy's folder or None, new /D or None,
        #  where the one copy ends up, when another wallet registers itself
        #  for monero: links: "before" the install (which takes them over),
        #  "after" it (the uninstall leaves that handler alone) or None]
        rows = [
            ["fresh, no runtime", None, None, None, DEFAULT, None],
            ["fresh, a registered runtime", "131.0.2903.40", None, None, DEFAULT, "before"],
            ["over an older version, default folder", None, DEFAULT, None, DEFAULT, "after"],
            ["over an older version at a custom /D", None, CUSTOM, None, CUSTOM, None],
            ["a new /D beside an older version", None, CUSTOM, OTHER, OTHER, None],
        ]
        for row, runtime, older_at, new_at, ends_at, other_wallet in rows:
            t.clean()
            t.set_runtime(runtime)
            if other_wallet == "before":
                t.take_links_over()
            if older_at:
                assert t.install(older, older_at if older_at != DEFAULT else None) == 0, row
                t.check_installed(row + " (older)", older_at, older_version)
            assert t.install(setup, new_at) == 0, row
            windows = t.check_installed(row, ends_at, version)
            for folder in {DEFAULT, CUSTOM, OTHER} - {ends_at}:
                assert not os.path.exists(prefix.unix(t.folder(folder))), \
                    f"{row}: a second copy in {folder}"
            log = t.read_log()
            if runtime:
                assert f"WebView2 Runtime found: {runtime}" in log, (row, log)
            else:
                assert "WebView2 Runtime missing" in log, (row, log)
            if row == "fresh, no runtime":
                target = shortcut_target(t.shortcut)
                status, stderr, seen = run_through_dialog(prefix, target)
                assert seen, "no missing-runtime dialog"
                assert status == 101, f"exit status {status}: {stderr}"
                assert "Failed to setup app: no WebView2 runtime is available" in stderr, stderr
            if other_wallet == "after":
                t.take_links_over()
            t.quiet_uninstall(row, windows, links_taken=other_wallet == "after")

        # Kestran running (its instance lock held): a fresh install and an
        # upgrade both refuse without touching anything, and so does the
        # quiet uninstall; once it has ended, both go through.
        row = "the instance lock held"
        t.clean()
        with LockProbe(prefix, probe, work):
            assert t.install(setup) == EXIT_RUNNING, row
            assert not os.path.exists(prefix.unix(t.folder(DEFAULT))), f"{row}: files written"
            assert reg_values(prefix) is None, f"{row}: entry written"
        assert "Kestran is running" in t.read_log(), t.read_log()
        assert t.install(older) == 0, row
        with LockProbe(prefix, probe, work):
            assert t.install(setup) == EXIT_RUNNING, f"{row}: upgrade"
            windows = t.check_installed(f"{row}: upgrade refused", DEFAULT, older_version)
            t.quiet_uninstall(f"{row}: uninstall refused", windows, expect=EXIT_RUNNING)
            t.check_installed(f"{row}: uninstall refused", DEFAULT, older_version)
        assert t.install(setup) == 0, row
        t.quiet_uninstall(row, t.check_installed(row, DEFAULT, version))
    finally:
        prefix.stop()
    shutil.rmtree(prefix.folder, ignore_errors=True)
    print(f"{len(rows) + 1} installer scenarios: folder, shortcut, entry, exit status, "
          "runtime check, running copy refused; each quiet uninstall ended with the files gone")


if __name__ == "__main__":
    main()
