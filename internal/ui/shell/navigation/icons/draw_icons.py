#!/usr/bin/env python3
"""Draws the navigation icons: 48 x 48 PNGs, a #333333 glyph on transparent.

Each glyph is a test of whether a point lies inside it; a pixel's alpha is
the share of 8 x 8 samples inside. Run it from anywhere to rewrite the PNGs
beside it; the output is the same on every run.
"""

import math
import os
import struct
import zlib

SIZE = 48
SAMPLES = 8
GREY = (0x33, 0x33, 0x33)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def box(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def segment(ax, ay, bx, by, width):
    """A stroke with round caps."""
    def inside(x, y):
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
        return math.hypot(x - (ax + t * vx), y - (ay + t * vy)) <= width / 2
    return inside


def polyline(points, width, closed=False):
    pairs = list(zip(points, points[1:]))
    if closed:
        pairs.append((points[-1], points[0]))
    return union(*(segment(*a, *b, width) for a, b in pairs))


def outline(x0, y0, x1, y1, width, radius=0.0):
    inner = box(x0 + width, y0 + width, x1 - width, y1 - width, max(radius - width, 0))
    return minus(box(x0, y0, x1, y1, radius), inner)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def cart():
    return union(polyline([(4, 9), (10, 9), (15, 31), (38, 31)], 3.5),
                 polyline([(12, 15), (43, 15), (39.5, 26), (14.5, 26)], 3.5, closed=True),
                 disc(18, 39, 3.5), disc(35, 39, 3.5))


def bulleted_page():
    lines = [segment(22, y, 32, y, 3) for y in (17, 25, 33)]
    bullets = [disc(16.5, y, 2.3) for y in (17, 25, 33)]
    return union(outline(9, 4, 39, 44, 3, 4), *lines, *bullets)


def tray_with_down_arrow():
    return union(polyline([(6, 28), (6, 42), (42, 42), (42, 28)], 3.5),
                 polyline([(6, 30), (15, 30), (18, 35), (30, 35), (33, 30), (42, 30)], 3),
                 segment(24, 4, 24, 23, 3.5), polyline([(16, 16), (24, 24), (32, 16)], 3.5))


def two_pages():
    # The back page stops short of the front one, so the two read apart.
    back = minus(outline(15, 4, 41, 36, 3, 3), box(5, 10, 35.5, 46))
    return union(back, outline(7, 12, 33, 44, 3, 3))


def clock_face():
    return union(ring(24, 24, 18.5, 3.5), segment(24, 24, 24, 13, 3.5), segment(24, 24, 32, 28, 3.5))


def bar_chart():
    return union(segment(5, 42, 43, 42, 3), box(9, 29, 17, 39, 1.5), box(20, 19, 28, 39, 1.5),
                 box(31, 8, 39, 39, 1.5))


def grid():
    return union(box(6, 6, 22, 22, 3), box(26, 6, 42, 22, 3), box(6, 26, 22, 42, 3), box(26, 26, 42, 42, 3))


def person():
    shoulders = lambda x, y: y <= 43 and ((x - 24) / 17) ** 2 + ((y - 44) / 16) ** 2 <= 1
    return union(disc(24, 15, 8.5), shoulders)


def printer():
    body = minus(box(4, 16, 44, 36, 4), box(11, 26, 37, 46))
    paper_in = outline(13, 5, 35, 19, 3, 1.5)
    paper_out = outline(13, 26, 35, 44, 3, 1.5)
    return union(body, minus(paper_in, box(4, 16, 44, 36)), paper_out, segment(18, 35, 30, 35, 2.5))


def gear():
    teeth = 8

    def inside(x, y):
        r = math.hypot(x - 24, y - 24)
        if r < 6.5:
            return False
        if r <= 14.5:
            return True
        if r > 20:
            return False
        phase = (math.atan2(y - 24, x - 24) / (2 * math.pi) * teeth) % 1.0
        # Teeth narrow towards their tips.
        half = 0.26 - 0.12 * (r - 14.5) / 5.5
        return abs(phase - 0.5) <= half
    return inside


ICONS = {
    "cart": cart,
    "bulleted_page": bulleted_page,
    "tray_down": tray_with_down_arrow,
    "two_pages": two_pages,
    "clock": clock_face,
    "bar_chart": bar_chart,
    "grid": grid,
    "person": person,
    "printer": printer,
    "gear": gear,
}


def rasterise(shape):
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            hits = sum(shape(px + (i + 0.5) * step, py + (j + 0.5) * step)
                       for j in range(SAMPLES) for i in range(SAMPLES))
            row += bytes(GREY) + bytes([round(255 * hits / (SAMPLES * SAMPLES))])
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) +
            chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in ICONS.items():
        with open(os.path.join(here, name + ".png"), "wb") as out:
            out.write(png(rasterise(draw())))


if __name__ == "__main__":
    main()
