#!/usr/bin/env python3
"""Draws the program's icon, murvale.png (128 x 128): a white speech bubble with three
dots on a rounded teal square. Plain Python, no imaging library; run it again after
changing the drawing and commit the result."""
import math
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y):
    margin, radius = 6.0, 26.0
    lo, hi = margin, SIZE - margin
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return lo <= x <= hi and lo <= y <= hi and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_bubble(x, y):
    # An ellipse with a tail pointing down to the left.
    if ((x - 64) / 42.0) ** 2 + ((y - 58) / 32.0) ** 2 <= 1.0:
        return True
    # Tail: a triangle from the ellipse's lower left towards the corner.
    ax, ay, bx, by, cx, cy = 40, 78, 62, 86, 34, 104
    d = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy)
    l1 = ((by - cy) * (x - cx) + (cx - bx) * (y - cy)) / d
    l2 = ((cy - ay) * (x - cx) + (ax - cx) * (y - cy)) / d
    return l1 >= 0 and l2 >= 0 and l1 + l2 <= 1


def inside_dot(x, y):
    return any((x - dx) ** 2 + (y - 58) ** 2 <= 6.5 ** 2 for dx in (46, 64, 82))


def colour_at(x, y):
    if not inside_rounded_square(x, y):
        return (0, 0, 0, 0)
    if inside_dot(x, y):
        return (31, 122, 140, 255)
    if inside_bubble(x, y):
        return (255, 255, 255, 255)
    shade = y / SIZE  # a gentle vertical gradient
    return (int(38 - 14 * shade), int(150 - 40 * shade), int(168 - 40 * shade), 255)


def pixel(px, py):
    total = [0, 0, 0, 0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            r, g, b, a = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            total[0] += r * a
            total[1] += g * a
            total[2] += b * a
            total[3] += a
    if total[3] == 0:
        return (0, 0, 0, 0)
    n = SAMPLES * SAMPLES
    return (total[0] // total[3], total[1] // total[3], total[2] // total[3], total[3] // n)


def png(path):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    png(sys.argv[1] if len(sys.argv) > 1 else "murvale.png")
