"""The portable archive holds exactly the expected files, each the same
bytes as the build's own (the program, Microsoft's loader, the licence with
Windows line ends) or, for the notices, naming every third-party part.

Usage: archive_test.py <kestran-x-win64.zip> <kestran.exe> <WebView2Loader.dll> <LICENSE>
"""
import sys
import zipfile

FOLDER = "Kestran/"


def main():
    archive, exe, loader, licence = sys.argv[1:]
    with zipfile.ZipFile(archive) as z:
        files = sorted(n for n in z.namelist() if not n.endswith("/"))
        assert files == sorted(FOLDER + name for name in (
            "kestran.exe", "WebView2Loader.dll", "LICENSE.txt",
            "THIRD-PARTY-NOTICES.txt")), files
        for name, path in (("kestran.exe", exe), ("WebView2Loader.dll", loader)):
            with open(path, "rb") as f:
                assert z.read(FOLDER + name) == f.read(), name
        # The licence with Windows line ends: every line ends in CR LF.
        text = z.read(FOLDER + "LICENSE.txt")
        assert b"\n" in text and text.count(b"\n") == text.count(b"\r\n"), "LICENSE.txt not CRLF"
        with open(licence, "rb") as f:
            assert text.replace(b"\r\n", b"\n") == f.read()
        notices = z.read(FOLDER + "THIRD-PARTY-NOTICES.txt").decode()
        for part in ("Microsoft.Web.WebView2", "Brotli", "@noble/hashes", "mingw-w64", "GCC"):
            assert part in notices, part
    print(f"{archive}: {len(files)} files, as expected")


if __name__ == "__main__":
    main()
