#!/usr/bin/env python3
"""Draws the program's icons from simple shapes and writes them next to this script.

    images/             presence icons ("status-online.png" ...) and badges, 16 x 16 RGBA PNG
    LegacyStatusIcons/  the legacy icon set: eight status GIFs (15 x 16 for free for chat,
                        16 x 16 otherwise) and six action PNGs of 16 x 16

Only the Python standard library is used; the GIF encoder is below. The program checks the
legacy files against SHA-256 digests compiled into it (app/theme/LegacyIconSet.cpp): after
changing a drawing, run this script and copy the digests it prints into that file.
"""

import hashlib
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# --- shapes: each answers whether a point (x, y) in pixel space lies inside -------------

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def annulus(cx, cy, inner, outer):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, width=1.0):
    inner = rect(x0 + width, y0 + width, x1 - width, y1 - width)
    outer = rect(x0, y0, x1, y1)
    return lambda x, y: outer(x, y) and not inner(x, y)


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def diamond(cx, cy, r):
    return lambda x, y: abs(x - cx) + abs(y - cy) <= r


# --- raster ------------------------------------------------------------------------------

def render(width, height, layers, samples):
    """layers: (shape, (r, g, b[, a])) painted in order, source-over. samples per axis:
    4 gives smooth edges, 1 gives hard pixel edges with exact colours."""
    pixels = []
    step = 1.0 / samples
    for py in range(height):
        row = []
        for px in range(width):
            r = g = b = a = 0.0
            for shape, colour in layers:
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if shape(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                            hits += 1
                if not hits:
                    continue
                alpha = hits / (samples * samples) * (colour[3] / 255.0 if len(colour) > 3 else 1.0)
                out = alpha + a * (1 - alpha)
                if out > 0:
                    r = (colour[0] * alpha + r * a * (1 - alpha)) / out
                    g = (colour[1] * alpha + g * a * (1 - alpha)) / out
                    b = (colour[2] * alpha + b * a * (1 - alpha)) / out
                a = out
            row.append((round(r), round(g), round(b), round(a * 255)))
        pixels.append(row)
    return pixels


def png_bytes(pixels):
    height, width = len(pixels), len(pixels[0])

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def lzw_encode(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = bit_count = 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh_table():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, size = fresh_table()
    emit(clear, size)
    word = b""
    for index in indices:
        extended = word + bytes([index])
        if extended in table:
            word = extended
            continue
        emit(table[word], size)
        if next_code < 4096:
            table[extended] = next_code
            next_code += 1
            # The decoder adds each entry one code later, so widen once it is past the range.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, next_code, size = fresh_table()
        word = bytes([index])
    emit(table[word], size)
    emit(end, size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def gif_bytes(pixels):
    """A GIF89a with one transparent palette entry (index 0); pixels must use few colours."""
    height, width = len(pixels), len(pixels[0])
    palette = [(0, 0, 0)]
    indices = []
    for row in pixels:
        for r, g, b, a in row:
            if a < 128:
                indices.append(0)
                continue
            if (r, g, b) not in palette:
                palette.append((r, g, b))
            indices.append(palette.index((r, g, b)))
    bits = max(1, math.ceil(math.log2(len(palette))))
    palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
    min_code_size = max(2, bits)
    data = lzw_encode(indices, min_code_size)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0)
            + bytes(c for colour in palette for c in colour)
            + b"\x21\xf9\x04\x01\x00\x00\x00\x00"       # graphic control: index 0 is transparent
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
            + bytes([min_code_size]) + blocks + b"\x00" + b"\x3b")


# --- drawings ----------------------------------------------------------------------------

WHITE = (255, 255, 255)
INK = (40, 40, 48)


def presence_layers(status, cx, cy):
    """The program's own presence icon: a shaded disc with a sign per status."""
    colours = {
        "online": ((46, 170, 60), (20, 90, 30)),
        "away": ((240, 180, 40), (140, 95, 10)),
        "not-available": ((226, 120, 40), (130, 60, 10)),
        "occupied": ((205, 62, 45), (110, 25, 15)),
        "do-not-disturb": ((150, 25, 35), (70, 10, 15)),
        "free-for-chat": ((0, 160, 112), (0, 80, 56)),
        "invisible": ((226, 220, 240), (120, 100, 160)),
        "offline": ((160, 160, 160), (90, 90, 90)),
    }
    face, edge = colours[status]
    layers = [(disc(cx, cy, 7.2), edge), (disc(cx, cy, 6.2), face)]
    if status == "away":
        layers += [(line(cx, cy, cx, cy - 3.8, 1.5), WHITE), (line(cx, cy, cx + 2.8, cy + 1.4, 1.5), WHITE)]
    elif status == "not-available":
        layers += [(rect(cx - 3.6, cy - 1, cx + 3.6, cy + 1), WHITE)]
    elif status == "occupied":
        layers += [(rect(cx - 2.8, cy - 3, cx - 0.8, cy + 3), WHITE), (rect(cx + 0.8, cy - 3, cx + 2.8, cy + 3), WHITE)]
    elif status == "do-not-disturb":
        layers += [(line(cx - 2.6, cy - 2.6, cx + 2.6, cy + 2.6, 1.8), WHITE),
                   (line(cx - 2.6, cy + 2.6, cx + 2.6, cy - 2.6, 1.8), WHITE)]
    elif status == "free-for-chat":
        layers += [(disc(cx, cy, 2.6), WHITE)]
    elif status == "invisible":
        layers += [(disc(cx, cy, 2.2), edge)]
    elif status == "offline":
        layers += [(line(cx - 3.2, cy + 3.2, cx + 3.2, cy - 3.2, 1.6), (90, 90, 90))]
    if status != "invisible":
        layers += [(disc(cx - 2.2, cy - 2.6, 1.6), (255, 255, 255, 110))]
    return layers


def legacy_status_layers(status, width):
    """The legacy look: a hard-edged gem with a plain sign, few colours so it fits a GIF."""
    colours = {
        "online": ((60, 190, 70), (20, 100, 30)),
        "away": ((250, 200, 60), (150, 100, 0)),
        "na": ((240, 140, 60), (140, 70, 0)),
        "occupied": ((220, 70, 50), (120, 30, 20)),
        "disturb": ((170, 30, 40), (80, 0, 10)),
        "freeforchat": ((0, 180, 130), (0, 90, 60)),
        "privacy": ((200, 190, 230), (100, 80, 150)),
        "offline": ((170, 170, 170), (90, 90, 90)),
    }
    face, edge = colours[status]
    cx, cy = width / 2, 8
    layers = [(diamond(cx, cy, 7.6), edge), (diamond(cx, cy, 6.4), face)]
    if status in ("away", "na", "occupied"):
        layers += [(rect(cx - 3, cy - 1, cx + 3, cy + 1), WHITE)]
    if status == "occupied":
        layers += [(rect(cx - 1, cy - 3, cx + 1, cy + 3), WHITE)]
    if status == "away":
        layers += [(rect(cx - 1, cy - 4, cx + 1, cy), WHITE)]
    if status == "disturb":
        layers += [(diamond(cx, cy, 2.6), WHITE)]
    if status == "freeforchat":
        layers += [(diamond(cx, cy, 2.6), WHITE), (diamond(cx, cy, 1.2), face)]
    if status == "privacy":
        layers += [(diamond(cx, cy, 3.6), edge), (diamond(cx, cy, 2.4), face)]
    if status == "offline":
        layers += [(rect(cx - 3, cy - 1, cx + 3, cy + 1), (90, 90, 90))]
    return layers


def action_layers(action):
    if action == "message":
        return [(rect(1, 3, 15, 13), (90, 70, 20)), (rect(2, 4, 14, 12), (255, 240, 170)),
                (line(2, 4.5, 8, 9, 1.1), (90, 70, 20)), (line(14, 4.5, 8, 9, 1.1), (90, 70, 20))]
    if action == "files":
        return [(polygon([(1, 3), (6, 3), (7.5, 5), (15, 5), (15, 14), (1, 14)]), (150, 105, 20)),
                (polygon([(2, 4), (5.5, 4), (7, 6), (14, 6), (14, 13), (2, 13)]), (240, 200, 90)),
                (rect(2, 7, 14, 8), (200, 150, 40))]
    if action == "url":
        return [(disc(8, 8, 7), (20, 80, 150)), (disc(8, 8, 6), (70, 150, 220)),
                (annulus(8, 8, 2.2, 3.0), WHITE), (rect(1.5, 7.6, 14.5, 8.4), WHITE),
                (rect(7.6, 1.5, 8.4, 14.5), WHITE)]
    if action == "contacts":
        return [(disc(10.5, 5, 2.6), (60, 90, 140)), (disc(10.5, 13.5, 4.6), (60, 90, 140)),
                (disc(5.5, 6, 2.8), (80, 140, 210)), (disc(5.5, 15, 5.2), (80, 140, 210)),
                (rect(0, 15, 16, 16), (0, 0, 0, 0))]
    if action == "history":
        return [(disc(8, 8, 7), INK), (disc(8, 8, 6), (250, 250, 245)),
                (line(8, 8, 8, 3.5, 1.4), INK), (line(8, 8, 11, 9.5, 1.4), INK)]
    if action == "info":
        return [(disc(8, 8, 7), (20, 80, 150)), (disc(8, 8, 6), (60, 130, 210)),
                (disc(8, 4.8, 1.2), WHITE), (rect(7, 7, 9, 12), WHITE)]
    raise ValueError(action)


def badge_layers(badge):
    if badge == "birthday":
        return [(rect(2, 8, 14, 15), (150, 60, 90)), (rect(3, 9, 13, 14), (240, 150, 180)),
                (rect(3, 9, 13, 10.5), WHITE), (rect(7.2, 3.5, 8.8, 8), (90, 140, 220)),
                (disc(8, 2.2, 1.3), (250, 190, 30))]
    if badge == "mobile":
        return [(rect(4.5, 1, 11.5, 15), INK), (rect(5.5, 2.5, 10.5, 11.5), (170, 210, 240)),
                (disc(8, 13.2, 0.9), (200, 200, 200))]
    raise ValueError(badge)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def main():
    images = os.path.join(HERE, "images")
    for status in ["online", "away", "not-available", "occupied", "do-not-disturb", "free-for-chat",
                   "invisible", "offline"]:
        write(os.path.join(images, "status-%s.png" % status), png_bytes(render(16, 16, presence_layers(status, 8, 8), 4)))
    for badge in ["birthday", "mobile"]:
        write(os.path.join(images, "badge-%s.png" % badge), png_bytes(render(16, 16, badge_layers(badge), 4)))

    legacy = os.path.join(HERE, "LegacyStatusIcons")
    digests = []
    for status in ["online", "away", "na", "occupied", "disturb", "freeforchat", "privacy", "offline"]:
        width = 15 if status == "freeforchat" else 16
        name = status + ".gif"
        data = gif_bytes(render(width, 16, legacy_status_layers(status, width), 1))
        write(os.path.join(legacy, name), data)
        digests.append((name, hashlib.sha256(data).hexdigest()))
    for action in ["message", "files", "url", "contacts", "history", "info"]:
        name = "zav_action_%s.png" % action
        data = png_bytes(render(16, 16, action_layers(action), 4))
        write(os.path.join(legacy, name), data)
        digests.append((name, hashlib.sha256(data).hexdigest()))
    for name, digest in digests:
        print("%-24s %s" % (name, digest))


if __name__ == "__main__":
    main()
