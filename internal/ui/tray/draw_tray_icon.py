#!/usr/bin/env python3
"""Draws the tray icon: a 180 x 180 PNG with alpha, a white till receipt on
a BrandPrimary rounded square. A pixel's alpha is the share of 4 x 4 samples
inside the shape. Run it from anywhere to rewrite tray_icon.png beside it;
the output is the same on every run.
"""

import os
import struct
import zlib

SIZE = 180
SAMPLES = 4
BRAND = (0x8B, 0x5C, 0xF6)
WHITE = (0xFF, 0xFF, 0xFF)


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r
    return inside


def receipt(x, y):
    # A slip with a zig-zag torn foot, and three printed lines cut out of it.
    if not (52 <= x <= 128 and 34 <= y <= 146):
        return False
    tooth = 12
    foot = 146 - abs((x - 52) % tooth - tooth / 2)
    if y > foot:
        return False
    for top in (58, 80, 102):
        if 66 <= x <= (114 if top != 102 else 96) and top <= y <= top + 8:
            return False
    return True


def pixel(x, y):
    square = rounded(6, 6, 174, 174, 36)
    cover_square = cover_slip = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            sx = x + (i + 0.5) / SAMPLES
            sy = y + (j + 0.5) / SAMPLES
            if square(sx, sy):
                cover_square += 1
                if receipt(sx, sy):
                    cover_slip += 1
    n = SAMPLES * SAMPLES
    if cover_square == 0:
        return (0, 0, 0, 0)
    t = cover_slip / cover_square
    rgb = tuple(round(b + (w - b) * t) for b, w in zip(BRAND, WHITE))
    return rgb + (round(255 * cover_square / n),)


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tray_icon.png")
    with open(out, "wb") as f:
        f.write(png(rows))


if __name__ == "__main__":
    main()
