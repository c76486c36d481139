"""Checks a restored Microsoft.Web.WebView2 package against its pin: the
.nupkg's content hash (NuGet's: base64 of its SHA-512) is the one recorded in
WebView2Sdk.csproj, and every file unpacked beside it is byte for byte the
package's own, so that no file the build reads was changed after the
download. Exits 1 and says what differs otherwise.

Usage: check_package.py <WebView2Sdk.csproj> <restored package folder>
"""
import base64
import hashlib
import glob
import os
import re
import sys
import zipfile

# Files NuGet writes beside the unpacked content; not the package's own.
NUGET_FILES = {".nupkg.metadata"}


def pin(project, name):
    with open(project, encoding="utf-8") as f:
        found = re.search(f"<{name}>(.*?)</{name}>", f.read())
    return found.group(1).strip() if found else ""


def main():
    project, folder = sys.argv[1:]
    expected = pin(project, "WebView2ContentHash")
    (nupkg,) = glob.glob(os.path.join(folder, "*.nupkg")) or [None]
    if nupkg is None:
        sys.exit(f"check_package: no .nupkg in {folder}")
    with open(nupkg, "rb") as f:
        actual = base64.b64encode(hashlib.sha512(f.read()).digest()).decode()
    if actual != expected:
        sys.exit(f"check_package: {os.path.basename(nupkg)} has content hash {actual}, "
                 f"not the pinned {expected}")
    problems = []
    with zipfile.ZipFile(nupkg) as z:
        members = {n for n in z.namelist() if not n.endswith("/")}
        for root, _, files in os.walk(folder):
            for name in files:
                path = os.path.join(root, name)
                relative = os.path.relpath(path, folder).replace(os.sep, "/")
                if relative == os.path.basename(nupkg) or name.endswith(".nupkg.sha512") \
                        or name in NUGET_FILES:
                    continue
                if relative not in members:
                    # NuGet escapes names; a file it unpacked under another
                    # spelling is looked up case-insensitively.
                    matches = [m for m in members if m.lower() == relative.lower()]
                    if not matches:
                        problems.append(f"{relative}: not in the package")
                        continue
                    relative = matches[0]
                with open(path, "rb") as f:
                    if f.read() != z.read(relative):
                        problems.append(f"{relative}: differs from the package's")
    if problems:
        sys.exit("check_package: the restored files differ from the pinned package:\n  " +
                 "\n  ".join(problems))
    print(f"check_package: {os.path.basename(nupkg)} is the pinned package")


if __name__ == "__main__":
    main()
