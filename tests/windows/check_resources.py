"""Reads the built kestran.exe and checks its image properties and resources:
the icon group 32512 with its six images, the manifest, the version record,
and that the 256 x 256 PNG decodes to the host configuration's icon pixels.

Usage: check_resources.py <kestran.exe> <window_icon_pixels.cpp>
(Debian's /usr/bin/python3 with python3-pefile.)
"""
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

import pefile

ENGLISH_US = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ASM = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def resources(pe):
    """{(type, id): (language, bytes)} of every resource."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                found[(kind.id, entry.id)] = (
                    language.id,
                    pe.get_data(data.OffsetToData, data.Size))
    return found


def check_image(pe):
    header, optional = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    flags = optional.DllCharacteristics
    check(header.Machine == 0x8664, "machine is x86-64")
    check(optional.Magic == 0x20B, "PE32+ image")
    check(optional.Subsystem == 2, "graphical subsystem")
    check((optional.MajorOperatingSystemVersion,
           optional.MinorOperatingSystemVersion) == (6, 0), "OS version 6.0")
    check((optional.MajorSubsystemVersion,
           optional.MinorSubsystemVersion) == (6, 0), "subsystem version 6.0")
    check(flags & 0x0040, "ASLR (dynamic base)")
    check(flags & 0x0020, "high-entropy addresses")
    check(header.Characteristics & 0x0001 == 0, "relocations kept for ASLR")
    check(flags & 0x0100, "DEP (NX compatible)")
    check(flags & 0x8000, "terminal-server aware")
    check(optional.SizeOfStackReserve == 1048576, "stack reserve 1 MiB")
    check(optional.SizeOfStackCommit == 4096, "stack commit 4 KiB")
    security = optional.DATA_DIRECTORY[4]
    check(security.Size == 0, "no code signature")


def decode_png(data):
    """RGBA rows of an 8-bit RGBA non-interlaced PNG."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "PNG signature")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check((width, height, depth, colour, interlace) == (256, 256, 8, 6, 0),
          "icon 1 is a 256 x 256 8-bit RGBA PNG")
    raw, stride, out, prior = zlib.decompress(idat), width * 4, bytearray(), \
        bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prior[x]
            c = prior[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        out += line
        prior = line
    return bytes(out)


def check_icons(found, config_pixels):
    language, group = found.get((RT_GROUP_ICON, 32512), (None, b""))
    check(language == ENGLISH_US, "icon group 32512 in English (US)")
    reserved, kind, count = struct.unpack("<HHH", group[:6])
    check((reserved, kind, count) == (0, 1, 6), "icon group of six icons")
    expected = [(256, 1), (128, 2), (64, 3), (48, 4), (32, 5), (16, 6)]
    for index, (side, image_id) in enumerate(expected):
        entry = group[6 + 14 * index:6 + 14 * (index + 1)]
        width, height, colours, _, planes, bits, size, ident = struct.unpack(
            "<BBBBHHIH", entry)
        where = f"group entry {index + 1}"
        written = 0 if side == 256 else side
        check((width, height) == (written, written), f"{where}: size {side}")
        check((colours, planes, bits) == (0, 1, 32), f"{where}: 32 bits")
        check(ident == image_id, f"{where}: image {image_id}")
        language, image = found.get((RT_ICON, image_id), (None, b""))
        check(language == ENGLISH_US, f"icon {image_id} in English (US)")
        check(len(image) == size, f"{where}: byte count matches the image")
        if side == 256:
            check(decode_png(image) == config_pixels,
                  "the 256 PNG decodes to the window icon's pixels")
            continue
        mask_row = (side + 31) // 32 * 4
        check(size == 40 + side * side * 4 + side * mask_row,
              f"{where}: {size} bytes")
        header = struct.unpack("<IiiHHI", image[:20])
        check(header == (40, side, 2 * side, 1, 32, 0),
              f"{where}: bitmap header, twice the height, no compression")
        colours_used = struct.unpack("<I", image[32:36])[0]
        check(colours_used == 0, f"{where}: no palette")
        # Fully transparent pixels are set in the mask, and only those.
        pixels = image[40:40 + side * side * 4]
        mask = image[40 + side * side * 4:]
        for row in range(side):
            for x in range(side):
                alpha = pixels[(row * side + x) * 4 + 3]
                bit = mask[row * mask_row + x // 8] >> (7 - x % 8) & 1
                if bit != (alpha == 0):
                    check(False, f"{where}: mask matches alpha")
                    return
        check(pixels[3] == 0, f"{where}: transparent corner")
        centre = ((side // 2) * side + side // 2) * 4
        check(pixels[centre + 3] == 255, f"{where}: opaque centre")


def check_manifest(found):
    language, data = found.get((RT_MANIFEST, 1), (None, b""))
    check(language == ENGLISH_US, "manifest 1 in English (US)")
    check(sum(1 for kind, _ in found if kind == RT_MANIFEST) == 1,
          "exactly one manifest")
    root = ElementTree.fromstring(data)
    check(root.tag == ASM + "assembly", "manifest namespace")
    check(root.attrib == {"manifestVersion": "1.0"}, "manifest version")
    check([child.tag for child in root] ==
          [ASM + "dependency", COMPAT + "compatibility", ASM3 + "application"],
          "the manifest holds the dependency, the supported systems and the DPI settings")
    identities = root.findall(
        f"{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity")
    # Windows 10 and 11 only: the systems Microsoft's runtime supports.
    systems = root.findall(f"{COMPAT}compatibility/{COMPAT}application/{COMPAT}supportedOS")
    check([s.attrib for s in systems] == [{"Id": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}],
          "supported systems: Windows 10 and 11")
    settings = root.find(f"{ASM3}application/{ASM3}windowsSettings")
    check(settings is not None and [(c.tag, c.text) for c in settings] == [
        ("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware", "true/pm"),
        ("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness",
         "PerMonitorV2, PerMonitor")], "per-monitor DPI awareness (V2 where known)")
    check(not root.findall(f".//{ASM3}requestedExecutionLevel") and
          not root.findall(f".//{ASM}trustInfo"), "no requested execution level")
    check(len(identities) == 1 and identities[0].attrib == {
        "type": "win32", "name": "Microsoft.Windows.Common-Controls",
        "version": "6.0.0.0", "processorArchitecture": "*",
        "publicKeyToken": "6595b64144ccf1df", "language": "*"},
        "common-controls 6 dependency")


def check_version(pe, found):
    language, _ = found.get((RT_VERSION, 1), (None, b""))
    check(language == ENGLISH_US, "version record 1 in English (US)")
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (0x10000, 0),
          "file version 1.0.0.0")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x10000, 0),
          "product version 1.0.0.0")
    check(fixed.FileFlagsMask == 0x3F, "flags mask 0x3F")
    check(fixed.FileFlags == 0, "no flags")
    check(fixed.FileOS == 0x40004, "Windows NT, 32-bit interface")
    check((fixed.FileType, fixed.FileSubtype) == (1, 0), "application")
    check((fixed.FileDateMS, fixed.FileDateLS) == (0, 0), "file date 0")
    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables = info.StringTable
        elif info.Key == b"VarFileInfo":
            translations = [var.entry for var in info.Var]
    check([t.LangID for t in tables] == [b"000004b0"], "one table 000004b0")
    check(list(tables[0].entries.items()) == [
        (b"CompanyName", b"Kestran"), (b"FileDescription", b"Kestran"),
        (b"FileVersion", b"1.0.0"),
        (b"LegalCopyright", b"Copyright (c) 2026 The Kestran developers"),
        (b"ProductName", b"Kestran"),
        (b"ProductVersion", b"1.0.0")], "the six strings, in order")
    check(translations == [{b"Translation": "0x0000 0x04b0"}],
          "translation 0x0000 / 0x04B0")


def main():
    exe, pixels_source = sys.argv[1:3]
    with open(pixels_source) as f:
        body = f.read().split("{", 2)[2]
    config_pixels = bytes(int(v, 16) for v in re.findall(r"0x([0-9a-f]{2})",
                                                         body))
    check(len(config_pixels) == 262144, "configuration icon pixels")
    pe = pefile.PE(exe)
    found = resources(pe)
    check(set(found) == {(RT_ICON, n) for n in range(1, 7)} | {
        (RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)},
        "exactly the icon, version and manifest resources")
    check_image(pe)
    check_icons(found, config_pixels)
    check_manifest(found)
    check_version(pe, found)
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        sys.exit(1)
    print("image properties, icon group, manifest and version record: all "
          "rows hold")


if __name__ == "__main__":
    main()
