#!/usr/bin/env python3
# Draws icons/icon.png: a white stylised M on an orange disc, transparent
# outside the disc. Run it by hand when the picture changes; the build only
# reads the PNG it writes.
import struct
import sys
import zlib
N = 256; SS = 4
cx = cy = 128.0; R = 127.0
ORANGE = (0xff, 0x6b, 0x00)
# Stylised M: two legs joined by a V that dips to the middle.
M = [(56,190),(56,70),(128,142),(200,70),(200,190),(170,190),(170,138),(128,180),(86,138),(86,190)]
def inside_poly(x, y, poly):
    c = False; n = len(poly)
    for i in range(n):
        x1,y1 = poly[i]; x2,y2 = poly[(i+1)%n]
        if (y1 > y) != (y2 > y):
            xi = x1 + (y-y1)*(x2-x1)/(y2-y1)
            if x < xi: c = not c
    return c
rows = []
for py in range(N):
    row = bytearray([0])
    for px in range(N):
        r=g=b=a=0.0
        for sy in range(SS):
            for sx in range(SS):
                x = px + (sx+0.5)/SS; y = py + (sy+0.5)/SS
                if (x-cx)**2 + (y-cy)**2 <= R*R:
                    col = (255,255,255) if inside_poly(x,y,M) else ORANGE
                    r+=col[0]; g+=col[1]; b+=col[2]; a+=1
        n = SS*SS
        if a == 0: row += bytes(4)
        else: row += bytes([round(r/a), round(g/a), round(b/a), round(255*a/n)])
    rows.append(bytes(row))
raw = b''.join(rows)
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t+d) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', N, N, 8, 6, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
open(sys.argv[1] if len(sys.argv) > 1 else 'icons/icon.png', 'wb').write(png)
