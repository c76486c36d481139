"""The DPAPI token store across processes: a token saved by one start of the
program is read by the next; a missing blob reads as no token; a damaged one
is a read error and stays in place until a save moves it aside; remove
deletes it. The token never shows in the blob or on stderr.

Usage: token_store_test.py <emulator...> -- <token_store_probe.exe> <work folder>
"""
import os
import shutil
import subprocess
import sys

TOKEN = "kst-9f2c41e07b5d4a3e8c61"
BLOB = "session-token.bin"


def main():
    split = sys.argv.index("--")
    emulator, (probe, work) = sys.argv[1:split], sys.argv[split + 1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    windows_folder = "Z:" + os.path.abspath(work).replace("/", "\\")

    def run(*args, expect_ok=True):
        done = subprocess.run([*emulator, probe, windows_folder, *args],
                              capture_output=True, text=True, timeout=60)
        assert TOKEN not in done.stderr, "the token was written to stderr"
        assert (done.returncode == 0) == expect_ok, (args, done.stdout, done.stderr)
        return done.stdout.strip()

    blob = os.path.join(work, BLOB)
    assert run("read") == "none"
    assert run("save", TOKEN) == "ok"
    with open(blob, "rb") as f:
        saved = f.read()
    assert TOKEN.encode() not in saved, "the token is in the blob in the clear"
    assert os.listdir(work) == [BLOB], os.listdir(work)
    assert run("read") == f"token {TOKEN}", "a second process reads it back"

    # A byte of the encrypted part (Windows also signs the blob's header;
    # Wine does not, so a header byte would not show the fault under Wine).
    damaged = bytearray(saved)
    damaged[len(damaged) - 40] ^= 0x01
    with open(blob, "wb") as f:
        f.write(damaged)
    for _ in range(2):
        failure = run("read", expect_ok=False)
        assert "cannot be unprotected" in failure, failure
        with open(blob, "rb") as f:
            assert f.read() == damaged, "a failed read leaves the blob in place"

    # The next save keeps the unreadable blob beside the new one.
    assert run("save", TOKEN) == "ok"
    aside = [n for n in os.listdir(work) if n.startswith("session-token.unreadable-")]
    assert len(aside) == 1 and aside[0].endswith(".bin"), os.listdir(work)
    with open(os.path.join(work, aside[0]), "rb") as f:
        assert f.read() == damaged, "moved aside unchanged"
    assert run("read") == f"token {TOKEN}"

    assert run("remove") == "ok"
    assert not os.path.exists(blob)
    assert run("read") == "none", "a missing blob reads as no token"
    assert run("remove") == "ok", "removing nothing succeeds"
    print("save, read in another process, damaged (moved aside), removed: as expected")


if __name__ == "__main__":
    main()
