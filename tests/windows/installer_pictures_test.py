"""The installer's pictures, one set per display scale: each is as big as
its page's space at that scale (so that the installer shows it at its own
size), a 24-bit BMP, and shows the program's icon round (as wide as high),
centred on the welcome and finish pages' picture.

Usage: installer_pictures_test.py <pictures folder> <kestran.nsi folder>
"""
import os
import re
import struct
import sys

# [picture, size at 100 %]
PICTURES = [["welcome", (164, 314)], ["header", (150, 57)]]
SCALES = [100, 150, 200]
BACKGROUND = (0xFF, 0xFF, 0xFF)


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"BM", path
    offset = struct.unpack_from("<I", data, 10)[0]
    size, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    assert (size, bits, compression) == (40, 24, 0), (path, size, bits, compression)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        at = offset + (height - 1 - y) * stride
        rows.append([tuple(data[at + 3 * x + 2 - c] for c in range(3)) for x in range(width)])
    return width, height, rows


def icon_box(rows):
    """(left, top, right, bottom) of what is not background."""
    xs = [x for row in rows for x, p in enumerate(row) if p != BACKGROUND]
    ys = [y for y, row in enumerate(rows) if any(p != BACKGROUND for p in row)]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def main():
    folder, scripts = sys.argv[1:]
    failures = []
    for name, (width, height) in PICTURES:
        for scale in SCALES:
            path = os.path.join(folder, f"{name}-{scale}.bmp")
            got_width, got_height, rows = read_bmp(path)
            expected = (width * scale // 100, height * scale // 100)
            if (got_width, got_height) != expected:
                failures.append(f"{name} at {scale} %: {got_width} x {got_height}, not {expected}")
                continue
            left, top, right, bottom = icon_box(rows)
            if abs((right - left) - (bottom - top)) > 1:
                failures.append(f"{name} at {scale} %: the icon is {right - left} x "
                                f"{bottom - top}, not round")
            if name == "welcome" and abs(left - (got_width - right)) > 1:
                failures.append(f"{name} at {scale} %: the icon is not centred")
    # The scripts show them unstretched and pick them by the display's DPI.
    with open(os.path.join(scripts, "common.nsh")) as f:
        common = f.read()
    for needed in ("MUI_HEADERIMAGE_BITMAP_STRETCH NoStretchNoCropNoAlign",
                   "MUI_WELCOMEFINISHPAGE_BITMAP_STRETCH NoStretchNoCrop",
                   "${If} $0 >= 192", "PICTURES_AT 200", "${ElseIf} $0 >= 144",
                   "PICTURES_AT 150"):
        if needed not in common:
            failures.append(f"common.nsh lacks {needed}")
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        sys.exit(1)
    print(f"{len(PICTURES) * len(SCALES)} pictures: sizes per scale, the icon round; "
          "shown unstretched, picked by DPI")


if __name__ == "__main__":
    main()
