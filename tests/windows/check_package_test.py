"""deps/webview2/check_package.py refuses a restored SDK package that is not
the pinned one: a table of restores, each a small package made here.

Usage: check_package_test.py <check_package.py> <work folder>
"""
import base64
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

FILES = {"build/native/include/WebView2.h": b"// header\n",
         "build/native/x64/WebView2Loader.dll": b"MZ loader",
         "LICENSE.txt": b"licence\n"}


def restore(folder, files=FILES):
    """A package as NuGet leaves it: the .nupkg, its hash file, the files."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    nupkg = os.path.join(folder, "microsoft.web.webview2.1.0.0.nupkg")
    with zipfile.ZipFile(nupkg, "w") as z:
        for name, data in files.items():
            z.writestr(name, data)
    with open(nupkg, "rb") as f:
        digest = base64.b64encode(hashlib.sha512(f.read()).digest()).decode()
    with open(nupkg + ".sha512", "w") as f:
        f.write(digest)
    for name, data in files.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with open(os.path.join(folder, ".nupkg.metadata"), "w") as f:
        f.write("{}")
    return digest


def main():
    checker, work = sys.argv[1:]
    folder = os.path.join(work, "package")
    project = os.path.join(work, "WebView2Sdk.csproj")

    def check(pin):
        with open(project, "w") as f:
            f.write(f"<Project><WebView2ContentHash>{pin}</WebView2ContentHash></Project>\n")
        return subprocess.run([sys.executable, checker, project, folder],
                              capture_output=True, text=True, timeout=60)

    def changed_file(path):
        with open(os.path.join(folder, *path.split("/")), "ab") as f:
            f.write(b"!")

    def added_file(path):
        with open(os.path.join(folder, *path.split("/")), "wb") as f:
            f.write(b"planted")

    # [row, change after the restore, pin other than the package's, refused because]
    rows = [
        ["the pinned package, unchanged", None, None, None],
        ["another package than the pinned one", None, "AAAA", "not the pinned"],
        ["the header changed after the restore",
         lambda: changed_file("build/native/include/WebView2.h"), None, "WebView2.h: differs"],
        ["the loader changed after the restore",
         lambda: changed_file("build/native/x64/WebView2Loader.dll"), None,
         "WebView2Loader.dll: differs"],
        ["a file the package does not hold", lambda: added_file("build/native/x64/extra.dll"),
         None, "extra.dll: not in the package"],
    ]
    os.makedirs(work, exist_ok=True)
    for row, change, other_pin, refused in rows:
        digest = restore(folder)
        if change:
            change()
        result = check(other_pin or digest)
        if refused is None:
            assert result.returncode == 0, (row, result.stderr)
        else:
            assert result.returncode != 0 and refused in result.stderr, (row, result.stderr)
    shutil.rmtree(work, ignore_errors=True)
    print(f"{len(rows)} restores: the pinned one accepted, every other refused")


if __name__ == "__main__":
    main()
