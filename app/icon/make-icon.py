#!/usr/bin/env python3
"""Draws the updater's default icon and writes it as a Windows ICO file.

usage: make-icon.py OUT.ico

The picture is a white arrow pointing down into a tray on a blue rounded
square: "new data goes in". It is drawn from the shapes below at 16, 32,
48 and 256 pixels, each image a PNG, which Windows reads in icons since
Vista (the oldest system the program runs on): a fifth of the bytes of
32-bit bitmaps, and the icon is part of every updater's download. The
256-pixel image (about 3 KB) is what Explorer's large views and a screen
of high DPI show; without it they scale the 48-pixel one up, blurred.
Edges are antialiased by supersampling. The output depends on nothing but
this file, so every build makes the same bytes.
"""
import os
import struct
import sys
import zlib

TOP = (0x3A, 0x8C, 0xE0)     # background gradient, top
BOTTOM = (0x17, 0x4A, 0x96)  # and bottom
WHITE = (0xFF, 0xFF, 0xFF)


def in_rounded_square(x, y):
    lo, hi, r = 0.04, 0.96, 0.18
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def in_glyph(x, y):
    """The arrow and the tray, in a unit square with y growing downwards."""
    shaft = 0.41 <= x <= 0.59 and 0.16 <= y <= 0.50
    head = in_triangle(x, y, (0.24, 0.46), (0.76, 0.46), (0.50, 0.72))
    tray_floor = 0.20 <= x <= 0.80 and 0.74 <= y <= 0.84
    tray_sides = (0.20 <= x <= 0.29 or 0.71 <= x <= 0.80) and 0.58 <= y <= 0.84
    return shaft or head or tray_floor or tray_sides


def render(size):
    """Rows of (r, g, b, a) tuples, top row first."""
    n = 4 if size <= 48 else 2
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            cover = glyph = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if in_rounded_square(x, y):
                        cover += 1
                        glyph += in_glyph(x, y)
            samples = n * n
            t = (py + 0.5) / size
            back = [round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3)]
            if cover:
                w = glyph / cover
                rgb = tuple(round(back[i] * (1 - w) + WHITE[i] * w) for i in range(3))
            else:
                rgb = (0, 0, 0)
            row.append(rgb + (round(255 * cover / samples),))
        rows.append(row)
    return rows


def png_image(size, rows):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data)))
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sizes = (16, 32, 48, 256)
    images = [png_image(s, render(s)) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[1] + '.tmp', 'wb') as f:
        f.write(out + b''.join(images))
    os.replace(sys.argv[1] + '.tmp', sys.argv[1])


if __name__ == '__main__':
    main()
