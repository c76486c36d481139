"""Writes the installer's pictures from the program's icon, so that its pages
show the program's own icon: the welcome and finish pages' side picture
(164 x 314 at 100 % scale) and the other pages' header picture (150 x 57),
each at 100 %, 150 % and 200 % display scale, as 24-bit BMP (the format
NSIS's pages take). The installer picks the set for the display's scale
and shows it at its own size, never stretched.

Usage: installer_bitmaps.py <kestran.ico> <output folder>
Writes welcome-<scale>.bmp and header-<scale>.bmp for scale 100, 150, 200.
"""
import os
import struct
import sys
import zlib

WHITE = (0xFF, 0xFF, 0xFF)  # the pages' background (MUI_BGCOLOR)
SCALES = (100, 150, 200)
# At 100 %: (width, height, icon side, icon left or None for centred, icon top)
WELCOME = (164, 314, 128, None, 48)
HEADER = (150, 57, 48, 150 - 48 - 4, (57 - 48) // 2)


def decode_png(data):
    """Rows of (r, g, b, a) of an 8-bit RGBA non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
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
    assert (depth, colour, interlace) == (8, 6, 0), "not 8-bit RGBA"
    raw, stride, prior, rows = zlib.decompress(idat), width * 4, bytearray(width * 4), []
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
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[4 * x:4 * x + 4]) for x in range(width)])
        prior = line
    return rows


def icon_images(path):
    """{side: rows of (r, g, b, a), top-down} for every image of the icon."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    images = {}
    for i in range(count):
        width, _, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        blob = data[offset:offset + size]
        if blob[:4] == b"\x89PNG":
            rows = decode_png(blob)
            images[len(rows)] = rows
            continue
        if bits != 32:
            continue
        header = struct.unpack_from("<I", blob, 0)[0]
        rows = []
        for y in range(width):
            at = header + (width - 1 - y) * width * 4  # stored bottom-up
            rows.append([(blob[at + 4 * x + 2], blob[at + 4 * x + 1], blob[at + 4 * x],
                          blob[at + 4 * x + 3]) for x in range(width)])
        images[width] = rows
    return images


def resample(rows, side):
    """`rows` (a square image) at side x side: each new pixel the average of
    the area it covers, weighted by alpha."""
    source = len(rows)
    if source == side:
        return rows
    scale = source / side
    out = []
    for y in range(side):
        y0, y1 = y * scale, (y + 1) * scale
        line = []
        for x in range(side):
            x0, x1 = x * scale, (x + 1) * scale
            total = [0.0, 0.0, 0.0, 0.0]
            area = 0.0
            for sy in range(int(y0), min(source, int(-(-y1 // 1)))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(source, int(-(-x1 // 1)))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = rows[sy][sx]
                    total[0] += r * a * w
                    total[1] += g * a * w
                    total[2] += b * a * w
                    total[3] += a * w
                    area += w
            alpha = total[3] / area
            if total[3] > 0:
                line.append(tuple(round(c / total[3]) for c in total[:3]) + (round(alpha),))
            else:
                line.append((0, 0, 0, 0))
        out.append(line)
    return out


def best_icon(images, side):
    """The icon at `side`: its own image of that size, or the smallest
    larger one scaled down."""
    if side in images:
        return images[side]
    return resample(images[min(s for s in images if s > side)], side)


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
    # Pixels per metre as the scale's DPI (96 DPI = 3780).
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def scaled(layout, scale):
    return [None if v is None else v * scale // 100 for v in layout]


def main():
    ico, folder = sys.argv[1:]
    images = icon_images(ico)
    os.makedirs(folder, exist_ok=True)
    for scale in SCALES:
        for name, layout in (("welcome", WELCOME), ("header", HEADER)):
            width, height, side, left, top = scaled(layout, scale)
            if left is None:
                left = (width - side) // 2
            write_bmp(os.path.join(folder, f"{name}-{scale}.bmp"),
                      picture(width, height, WHITE, best_icon(images, side), left, top))


if __name__ == "__main__":
    main()
