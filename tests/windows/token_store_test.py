"""The DPAPI token store across processes: each step below is a start of the
probe of its own, so a token saved by one process must be read by the next
from the file on disk (the key is the user's, not the process's), and a
removal must reach the disk too. The token never shows in the blob or on
stderr. The store's other cases (damaged blobs, moving them aside, replacing,
an empty file) are unit tests in src/platform/windows/dpapi_token_store_test.cpp.

Usage: token_store_test.py <emulator...> -- <token_store_probe.exe> <work folder>
"""
import os
import shutil
import subprocess
import sys

TOKEN = "kst-9f2c41e07b5d4a3e8c61"
BLOB = "session-token.bin"

# One process each: its arguments, what it prints, and the folder after it.
STEPS = [
    (["read"], "none", []),
    (["save", TOKEN], "ok", [BLOB]),
    (["read"], f"token {TOKEN}", [BLOB]),
    (["remove"], "ok", []),
    (["read"], "none", []),
]


def main():
    split = sys.argv.index("--")
    emulator, (probe, work) = sys.argv[1:split], sys.argv[split + 1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    windows_folder = "Z:" + os.path.abspath(work).replace("/", "\\")

    for args, printed, files in STEPS:
        done = subprocess.run([*emulator, probe, windows_folder, *args],
                              capture_output=True, text=True, timeout=60)
        assert TOKEN not in done.stderr, "the token was written to stderr"
        assert done.returncode == 0, (args, done.stdout, done.stderr)
        assert done.stdout.strip() == printed, (args, done.stdout)
        assert sorted(os.listdir(work)) == files, (args, os.listdir(work))
        if files:
            with open(os.path.join(work, BLOB), "rb") as f:
                assert TOKEN.encode() not in f.read(), "the token is in the blob in the clear"
    print("saved, read in another process, removed, read as none: as expected")


if __name__ == "__main__":
    main()
