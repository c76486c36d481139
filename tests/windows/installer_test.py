"""The installer and the uninstaller in a fresh Wine prefix, end to end: a
table of scenarios.

Usage: installer_test.py <setup.exe> <older setup.exe> <instance_lock_probe.exe>
                         <run_command_line.exe> <dialog_text_probe.exe> <work folder>
                         <version> <older version>

Every installer and uninstaller is started as Windows starts a registered
command (run_command_line.exe: CreateProcess with the exact command line,
no shell). Each row installs silently (/S) from a clean state, checks the
folder (the files and the list of them), the Start-menu shortcut, the
uninstall entry's values, the handler of monero: links, the exit status and
what the installer logged, and then runs the entry's QuietUninstallString
or `uninstall.exe /S`: when its exit is seen, every file but the
uninstaller's own is gone, and so are the shortcut and the entry; the
uninstaller's file and the folder (with the folders above it that the
install made) follow within seconds (a running program's file cannot be
deleted), and nothing of the uninstall is left in %TEMP%. The data folder is kept, and a handler of monero: links that
another program had before the install is back.

The rows: a fresh install with and without a runtime; another program's
link handler taken over with /LINKS=take and given back, or kept without
it; over an older version in the default folder and at a /D=; a second /D=
beside an older version; folders whose names hold & ^ % ( ) and spaces,
with a decoy file in the folder the name is cut at by a shell; a /D= in
quotes. Then: the instance lock held by a probe (install, quiet and direct
uninstall refuse with exit 3, nothing changed); a downgrade refused (exit
5) and allowed with /DOWNGRADE; a /D= in quotes that is no full path (exit
6); the uninstaller run from a folder with no install (exit 4, nothing
touched); /REMOVEDATA; the log kept short. The installer's and the installed
uninstaller's version records say which is which, and the uninstaller's
first page (started as Settings > Apps starts it) says what it keeps and
where, with the box to remove that unticked. Last, the installer's welcome
page at 96, 144 and 192 DPI shows its picture at the size made for 100, 150
and 200 % (read from the page's picture control), and the questions asked
before any page (another program's link handler, a downgrade) change
nothing when the installer is ended there.

Runs on the test session's display (with_display.sh); the fresh prefix has a
Wine server of its own, kept for the whole test and stopped at the end.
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
         "THIRD-PARTY-NOTICES.txt", "uninstall.exe", "installed-files.txt"]
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestran"
RUNTIME_KEY = (r"HKCU\Software\Microsoft\EdgeUpdate\Clients"
               r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")
DATA = "app.kestran.wallet"
LINK_KEY = r"HKCU\Software\Classes\monero"
# Another wallet's handler of monero: links: [name, URL Protocol, icon, command].
OTHER_HANDLER = ["URL:Other wallet", "", r"C:\Other Wallet\wallet.exe,0",
                 r'"C:\Other Wallet\wallet.exe" "%1"']
DEFAULT = r"C:\users\{user}\AppData\Local\Programs\Kestran"
CUSTOM = r"C:\Apps\KestranWallet"
OTHER = r"C:\Apps\Elsewhere"
# A shell cuts this name at "&": the uninstall it starts would run in C:\Tools.
AMPERSAND = r"C:\Tools & Apps\Kestran"
DECOY = r"C:\Tools\LICENSE.txt"
# Each character a shell gives a meaning: ^ escapes, % expands, ( ) group.
SHELL_CHARACTERS = r"C:\A^B %TEMP% (x)\Kestran"
QUOTED = r"C:\Quoted Place\Kestran"
FOLDERS = [DEFAULT, CUSTOM, OTHER, AMPERSAND, SHELL_CHARACTERS, QUOTED]
EXIT_RUNNING, EXIT_NOT_INSTALLED, EXIT_DOWNGRADE, EXIT_BAD_FOLDER = 3, 4, 5, 6
# What an uninstall may leave in %TEMP% for a moment, and must not keep.
TEMP_LEFTOVERS = ("Kestran-uninstall-*", "Kestran-cleanup-*", "ns*.tmp", "~nsu*.tmp")
# The uninstaller's own file goes right after its exit, within this bound.
AFTER_EXIT = 30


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

    def start(self):
        """A persistent Wine server first (a prefix's first wineboot leaves
        one of its own beside which -p would fail), then the prefix: each
        Windows program then starts in a fraction of the time."""
        os.makedirs(self.folder, exist_ok=True)
        for attempt in (1, 2):
            self.run("wineserver", "-p", timeout=60)
            boot = self.run("wineboot", "-i", timeout=600, check=False)
            if boot.returncode == 0:
                return
            # Seen once under heavy load: the first wineboot failing at once.
            print(f"wineboot -i failed ({boot.returncode}), attempt {attempt}: {boot.stderr}",
                  file=sys.stderr)
            self.stop()
        raise AssertionError("could not make the fresh Wine prefix")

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
    command] (None for a value that is missing), or None."""
    top = reg_values(prefix, LINK_KEY)
    if top is None:
        return None
    default = lambda values: None if values is None else values.get("(Default)")
    return [default(top), top.get("URL Protocol"),
            default(reg_values(prefix, LINK_KEY + r"\DefaultIcon")),
            default(reg_values(prefix, LINK_KEY + r"\shell\open\command"))]


def lower(values):
    return None if values is None else [v if v is None else v.lower() for v in values]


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
        self.temp = prefix.unix(prefix.wine("cmd", "/c", "echo %TEMP%").stdout.strip())
        self.log = os.path.join(self.temp, "Kestran-setup.log")
        self.timings = []

    def folder(self, windows):
        return windows.replace("{user}", self.user)

    def run_line(self, command):
        """Runs `command` as Windows runs a registered command line (no
        shell); returns its exit status once it has ended."""
        path = os.path.join(self.work, "command.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(command)
        return self.prefix.wine(self.runner, "Z:" + path.replace("/", "\\"),
                                check=False).returncode

    def install(self, setup, folder=None, options=(), quoted=False):
        line = '"Z:' + setup.replace("/", "\\") + '" /S'
        line += "".join(" " + option for option in options)
        if folder:
            line += f' /D="{self.folder(folder)}"' if quoted else f" /D={self.folder(folder)}"
        return self.run_line(line)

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

    def check_installed(self, row, folder, version, links="ours"):
        """The folder with its list of files, the shortcut, the entry and
        the link handler (`links`: Kestran's, or the values another
        program's handler must still have) of one installed copy."""
        windows = self.folder(folder)
        unix = self.prefix.unix(windows)
        assert sorted(os.listdir(unix)) == sorted(FILES), (row, os.listdir(unix))
        with open(os.path.join(unix, "installed-files.txt"), "rb") as f:
            assert f.read().split(b"\r\n") == [b"Kestran installed files"] + \
                [name.encode() for name in FILES] + [b""], f"{row}: the list of files"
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
            # Quoted, and nothing for a shell to read: run as they stand.
            "UninstallString": f'"{windows}\\uninstall.exe"',
            "QuietUninstallString": f'"{windows}\\uninstall.exe" /S',
            "NoModify": "0x1",
            "NoRepair": "0x1",
        }
        got = {k: values.get(k) for k in expected}
        assert {k: v.lower() for k, v in got.items() if v} == \
            {k: v.lower() for k, v in expected.items()}, (row, values)
        estimated = int(values["EstimatedSize"], 16)
        assert abs(estimated - size // 1024) <= len(FILES), (row, estimated, size)
        if links == "ours":
            links = ["URL:Monero payment request", "", windows + r"\kestran.exe,0",
                     f'"{windows}\\kestran.exe" "%1"']
        handler = link_handler(self.prefix)
        assert lower(handler) == lower(links), (row, handler)
        return windows

    def take_links_over(self):
        """Another wallet registers itself for monero: links."""
        name, _, icon, command = OTHER_HANDLER
        self.prefix.wine("reg", "add", LINK_KEY, "/ve", "/d", name, "/f")
        self.prefix.wine("reg", "add", LINK_KEY, "/v", "URL Protocol", "/d", "", "/f")
        self.prefix.wine("reg", "add", LINK_KEY + r"\DefaultIcon", "/ve", "/d", icon, "/f")
        self.prefix.wine("reg", "add", LINK_KEY + r"\shell\open\command", "/ve",
                         "/d", command, "/f")

    def uninstall(self, row, windows, how="quiet", options="", expect=0, links=None,
                  data_kept=True, made=None):
        """Runs the entry's QuietUninstallString (how="quiet") or
        `uninstall.exe /S` (how="direct") and checks, at its exit, that
        all is gone but the uninstaller's own file, which goes with the
        folder right after (and `made`, a folder above it that the
        install made); `links`: the handler expected then."""
        unix = self.prefix.unix(windows)
        gone = self.prefix.unix(made) if made else unix
        if how == "quiet":
            line = reg_values(self.prefix)["QuietUninstallString"]
        else:
            line = f'"{windows}\\uninstall.exe" /S'
        started = time.monotonic()
        status = self.run_line(line + options)
        self.timings.append(time.monotonic() - started)
        assert status == expect, f"{row}: uninstall exit {status}, not {expect}"
        if expect != 0:
            return
        left = sorted(os.listdir(unix)) if os.path.exists(unix) else []
        assert left in ([], ["uninstall.exe"]), f"{row}: left at the exit: {left}"
        assert not os.path.exists(self.shortcut), f"{row}: the shortcut stayed"
        assert reg_values(self.prefix) is None, f"{row}: the entry stayed"
        handler = link_handler(self.prefix)
        assert lower(handler) == lower(links), f"{row}: link handler {handler}"
        token = os.path.join(self.data, "session-token.bin")
        if data_kept:
            with open(token, "rb") as f:
                assert f.read() == b"kept", f"{row}: the data folder was touched"
        else:
            assert not os.path.exists(self.data), f"{row}: the data folder stayed"
        deadline = time.monotonic() + AFTER_EXIT
        while True:
            leftovers = [os.path.basename(found) for pattern in TEMP_LEFTOVERS
                         for found in glob.glob(os.path.join(self.temp, pattern))]
            if not os.path.exists(gone) and not leftovers:
                break
            assert time.monotonic() < deadline, \
                f"{row}: after {AFTER_EXIT} s: folder {os.path.exists(gone)}, temp {leftovers}"
            time.sleep(0.2)

    def clean(self):
        for log in (self.log, os.path.join(self.temp, "Kestran-setup.old.log")):
            if os.path.exists(log):
                os.remove(log)
        for folder in FOLDERS + [r"C:\Tools"]:
            windows = self.folder(folder)
            shutil.rmtree(self.prefix.unix(windows), ignore_errors=True)
            if windows.startswith("C:\\") and windows.count("\\") == 2:  # C:\<top>\Kestran
                shutil.rmtree(self.prefix.unix(windows.rsplit("\\", 1)[0]), ignore_errors=True)
        self.prefix.wine("reg", "delete", KEY, "/f", check=False)
        self.prefix.wine("reg", "delete", LINK_KEY, "/f", check=False)
        if os.path.exists(self.shortcut):
            os.remove(self.shortcut)
        self.set_runtime(None)
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "session-token.bin"), "wb") as f:
            f.write(b"kept")


def version_strings(path):
    """The version record's strings of a program file."""
    import pefile  # Debian's python3-pefile, as check_resources.py
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def check_version_records(setup, uninstaller, version):
    """What the installer and the uninstaller say they are."""
    for path, description in ((setup, "Kestran installer"), (uninstaller, "Kestran uninstaller")):
        strings = version_strings(path)
        expected = {"ProductName": "Kestran", "CompanyName": "Kestran",
                    "FileDescription": description, "FileVersion": version,
                    "LegalCopyright": "Copyright (c) 2026 The Kestran developers"}
        assert {k: strings.get(k) for k in expected} == expected, (path, strings)


def check_confirm_page(prefix, probe, windows, version, data):
    """The installed uninstaller's first page, as Settings > Apps starts it:
    where from, what stays and where, the box to remove that unticked."""
    lines = read_window(prefix, probe, [os.path.join(prefix.unix(windows), "uninstall.exe")],
                        f"Kestran {version} Uninstall", "app.kestran.wallet")
    page = "\n".join(lines)
    data_windows = r"C:\users\{}\AppData\Local\{}".format(os.path.basename(
        os.path.dirname(os.path.dirname(os.path.dirname(data)))), DATA)
    for needed in (windows, "Kept: your wallet session", data_windows,
                   "[ ] Also remove the wallet session"):
        assert needed.lower() in page.lower(), f"the uninstaller's page lacks {needed!r}: {lines}"


def read_window(prefix, probe, argv, title, ready):
    """Starts `argv` (a program with pages), waits until the window titled
    `title` (or any of a tuple of titles) shows `ready`, returns its lines
    (dialog_text_probe.exe) and ends the program without a change."""
    titles = (title,) if isinstance(title, str) else title
    temp = prefix.unix(prefix.wine("cmd", "/c", "echo %TEMP%").stdout.strip())
    before = set(glob.glob(os.path.join(temp, "ns*.tmp")))
    program = subprocess.Popen(["wine", *argv], env=prefix.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lines = []
    try:
        deadline = time.monotonic() + 120
        while not lines and time.monotonic() < deadline and program.poll() is None:
            for title in titles:
                out = prefix.wine(probe, title, check=False, timeout=60)
                if out.returncode == 0 and ready in out.stdout:
                    lines = out.stdout.splitlines()
                    break
            time.sleep(0.5)
    finally:
        program.kill()
        program.wait(timeout=60)
    # Ended from outside: its plug-in folder is this test's to remove.
    for folder in set(glob.glob(os.path.join(temp, "ns*.tmp"))) - before:
        shutil.rmtree(folder, ignore_errors=True)
    assert lines, f"no window {titles} showing {ready!r}"
    return lines


def check_pictures(prefix, probe, setup, version, log):
    """The installer's welcome page at 96, 144 and 192 DPI: its side
    picture and its header picture drawn at the size made for that scale."""
    # [DPI, scale the installer picks]
    for dpi, scale in [(96, 100), (144, 150), (192, 200)]:
        prefix.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(dpi), "/f")
        lines = read_window(prefix, probe, [setup], f"Kestran {version} Setup",
                            "[picture")
        pictures = [line for line in lines if line.startswith("[picture")]
        welcome = f"[picture {164 * scale // 100} x {314 * scale // 100}]"
        assert welcome in pictures, (dpi, pictures)
        if scale != 100:
            with open(log, encoding="latin-1") as f:
                assert f"Pictures for {scale} % display scale" in f.read(), dpi
    prefix.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                "/t", "REG_DWORD", "/d", "96", "/f")


def decoy(prefix, content=b"not Kestran's\r\n"):
    """The file a shell-cut path would have the uninstaller delete."""
    path = prefix.unix(DECOY)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    return path


def main():
    setup, older, probe, runner, text_probe, work, version, older_version = sys.argv[1:]
    prefix = Prefix(os.path.join(work, "prefix"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        prefix.start()
        t = Installer(prefix, setup, older, version, older_version, runner, work)

        # row: what it shows; runtime: a registered runtime's pv; other: another
        # wallet registers itself for monero: links "before" the install or
        # "after" it; options: the installer's; older: an older copy's folder;
        # new: the /D= given (quoted: in quotes); ends: where the one copy is;
        # how: "quiet" (the entry's command) or "direct" (uninstall.exe /S).
        rows = [
            dict(row="fresh, no runtime", ends=DEFAULT),
            dict(row="fresh, a registered runtime; another wallet's links taken with "
                 "/LINKS=take and given back", runtime="131.0.2903.40", other="before",
                 options=["/LINKS=take"], ends=DEFAULT),
            dict(row="another wallet's links kept without /LINKS=take", other="before",
                 ends=DEFAULT, how="direct"),
            dict(row="over an older version, default folder; links taken since by another",
                 older=DEFAULT, ends=DEFAULT, other="after"),
            dict(row="over an older version at a custom /D", older=CUSTOM, ends=CUSTOM),
            dict(row="a new /D beside an older version", older=CUSTOM, new=OTHER, ends=OTHER),
            dict(row="a folder name with & and spaces, a decoy where a shell cuts it",
                 new=AMPERSAND, ends=AMPERSAND, decoy=True),
            dict(row="a folder name with ^ % ( ), removed with uninstall.exe /S",
                 new=SHELL_CHARACTERS, ends=SHELL_CHARACTERS, how="direct", decoy=True),
            dict(row="a /D= in quotes", new=QUOTED, quoted=True, ends=QUOTED, how="direct"),
        ]
        for r in rows:
            row, other = r["row"], r.get("other")
            t.clean()
            t.set_runtime(r.get("runtime"))
            decoy_file = decoy(prefix) if r.get("decoy") else None
            if other == "before":
                t.take_links_over()
            older_at = r.get("older")
            if older_at:
                assert t.install(older, older_at if older_at != DEFAULT else None) == 0, row
                t.check_installed(row + " (older)", older_at, older_version,
                                  OTHER_HANDLER if other == "before" else "ours")
            options = r.get("options", [])
            assert t.install(setup, r.get("new"), options, r.get("quoted", False)) == 0, \
                (row, t.read_log())
            taken = other != "before" or "/LINKS=take" in options
            windows = t.check_installed(row, r["ends"], version,
                                        "ours" if taken else OTHER_HANDLER)
            if row == "fresh, no runtime":
                check_version_records(setup, os.path.join(prefix.unix(windows), "uninstall.exe"),
                                      version)
                check_confirm_page(prefix, text_probe, windows, version, t.data)
                t.check_installed(row + " (the uninstaller's page closed)", r["ends"], version)
            for folder in set(FOLDERS) - {r["ends"]}:
                assert not os.path.exists(prefix.unix(t.folder(folder))), \
                    f"{row}: a second copy in {folder}"
            log = t.read_log()
            if r.get("runtime"):
                assert f"WebView2 Runtime found: {r['runtime']}" in log, (row, log)
            else:
                assert "WebView2 Runtime missing" in log, (row, log)
            if row == "fresh, no runtime":
                target = shortcut_target(t.shortcut)
                status, stderr, seen = run_through_dialog(prefix, target)
                assert seen, "no missing-runtime dialog"
                assert status == 101, f"exit status {status}: {stderr}"
                assert "Failed to setup app: no WebView2 runtime is available" in stderr, stderr
            if other == "after":
                t.take_links_over()
            # The folder above that the install made goes too, where it
            # was made for this install alone.
            made = windows.rsplit("\\", 1)[0] if r.get("new") in (
                AMPERSAND, SHELL_CHARACTERS, QUOTED) else None
            t.uninstall(row, windows, r.get("how", "quiet"),
                        links=OTHER_HANDLER if other else None, made=made)
            if decoy_file:
                with open(decoy_file, "rb") as f:
                    assert f.read() == b"not Kestran's\r\n", f"{row}: the decoy was touched"

        # Kestran running (its instance lock held): a fresh install and an
        # upgrade both refuse without touching anything, and so do the quiet
        # and the direct uninstall; once it has ended, both go through.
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
            for how in ("quiet", "direct"):
                t.uninstall(f"{row}: {how} uninstall refused", windows, how,
                            expect=EXIT_RUNNING)
                t.check_installed(f"{row}: {how} uninstall refused", DEFAULT, older_version)
        assert t.install(setup) == 0, row
        t.uninstall(row, t.check_installed(row, DEFAULT, version))

        # Downgrades, a /D= in quotes that is no full path, the uninstaller
        # where there is no install, the data folder on request, the log.
        row = "a downgrade"
        t.clean()
        with open(t.log, "wb") as f:
            f.write(b"an earlier run\r\n" * 4096)  # 64 KiB
        assert t.install(setup) == 0, row
        assert os.path.getsize(t.log) < 4096, f"{row}: the log was not started again"
        assert os.path.exists(os.path.join(t.temp, "Kestran-setup.old.log")), row
        assert t.install(older) == EXIT_DOWNGRADE, row
        t.check_installed(f"{row} refused", DEFAULT, version)
        assert f"Kestran {version} is installed, newer than {older_version}" in t.read_log()
        assert t.install(older, options=["/DOWNGRADE"]) == 0, row
        windows = t.check_installed(f"{row} with /DOWNGRADE", DEFAULT, older_version)
        assert t.install(setup, r"Relative\Kestran", quoted=True) == EXIT_BAD_FOLDER, row
        t.check_installed(f"{row}: a relative /D= refused", DEFAULT, older_version)

        row = "the uninstaller where no install is"
        decoy_file = decoy(prefix)
        shutil.copyfile(os.path.join(prefix.unix(windows), "uninstall.exe"),
                        prefix.unix(r"C:\Tools\uninstall.exe"))
        assert t.run_line(r'"C:\Tools\uninstall.exe" /S') == EXIT_NOT_INSTALLED, row
        assert sorted(os.listdir(prefix.unix(r"C:\Tools"))) == ["LICENSE.txt", "uninstall.exe"]
        with open(decoy_file, "rb") as f:
            assert f.read() == b"not Kestran's\r\n", f"{row}: the decoy was touched"
        assert "holds no Kestran installation" in t.read_log(), row
        t.check_installed(row, DEFAULT, older_version)

        t.uninstall("/REMOVEDATA", windows, "direct", " /REMOVEDATA", data_kept=False)

        # The installer's pages at three display scales.
        t.clean()
        check_pictures(prefix, text_probe, setup, version, t.log)

        # The questions asked before any page: another program's link
        # handler, a downgrade. Ended there, nothing changes.
        row = "the installer's questions"
        t.clean()
        t.take_links_over()
        titles = (f"Kestran {version} Setup", "Kestran Setup", "Kestran")
        lines = read_window(prefix, text_probe, [setup], titles,
                            "monero: links are opened by another program")
        assert OTHER_HANDLER[3] in "\n".join(lines), (row, lines)
        assert not os.path.exists(prefix.unix(t.folder(DEFAULT))), f"{row}: files written"
        assert reg_values(prefix) is None, f"{row}: entry written"
        assert lower(link_handler(prefix)) == lower(OTHER_HANDLER), row
        assert t.install(setup, options=["/LINKS=keep"]) == 0, row
        titles = (f"Kestran {older_version} Setup", "Kestran Setup", "Kestran")
        read_window(prefix, text_probe, [older], titles, "newer than this")
        windows = t.check_installed(f"{row}: downgrade asked", DEFAULT, version, OTHER_HANDLER)
        t.uninstall(row, windows, links=OTHER_HANDLER)
    finally:
        prefix.stop()
    shutil.rmtree(prefix.folder, ignore_errors=True)
    print(f"{len(rows) + 5} installer scenarios: folder, list, shortcut, entry, link "
          "handler, exit status, running copy, downgrade, quoted /D; each uninstall ended "
          f"with the files gone (longest {max(t.timings):.1f} s), its own file and "
          f"%TEMP% clean within {AFTER_EXIT} s")


if __name__ == "__main__":
    main()
