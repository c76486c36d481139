"""Writes the installer's two pictures from the program's icon group, so that
its pages show the program's own icon: the welcome and finish pages' side
picture (164 x 314) and the other pages' header picture (150 x 57), both as
24-bit BMP, the format NSIS's pages take.

Usage: installer_bitmaps.py <kestran.ico> <welcome.bmp> <header.bmp>
"""
import struct
import sys

BACKGROUND = (0xF4, 0xF4, 0xF4)  # red, green, blue: the pages' light grey
WHITE = (0xFF, 0xFF, 0xFF)


def icon_images(path):
    """{size: rows of (r, g, b, a), top-down} for the icon's bitmap entries
    (the 256-pixel PNG entry is skipped: 128 is the largest needed)."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    images = {}
    for i in range(count):
        width, _, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        blob = data[offset:offset + size]
        if width == 0 or blob[:4] == b"\x89PNG" or bits != 32:
            continue
        header = struct.unpack_from("<I", blob, 0)[0]
        rows = []
        for y in range(width):
            at = header + (width - 1 - y) * width * 4  # stored bottom-up
            rows.append([(blob[at + 4 * x + 2], blob[at + 4 * x + 1], blob[at + 4 * x],
                          blob[at + 4 * x + 3]) for x in range(width)])
        images[width] = rows
    return images


def picture(width, height, background, icon, left, top):
    """A width x height picture of `background` with `icon` laid over at
    (left, top), blended by its alpha."""
    pixels = [[background] * width for _ in range(height)]
    for y, row in enumerate(icon):
        for x, (r, g, b, a) in enumerate(row):
            under = pixels[top + y][left + x]
            pixels[top + y][left + x] = tuple(
                (c * a + u * (255 - a) + 127) // 255 for c, u in zip((r, g, b), under))
    return pixels


def write_bmp(path, pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(body), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def main():
    ico, welcome, header = sys.argv[1:]
    images = icon_images(ico)
    write_bmp(welcome, picture(164, 314, BACKGROUND, images[128], (164 - 128) // 2, 48))
    write_bmp(header, picture(150, 57, WHITE, images[48], 150 - 48 - 4, (57 - 48) // 2))


if __name__ == "__main__":
    main()
