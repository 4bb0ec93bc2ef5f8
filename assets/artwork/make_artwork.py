#!/usr/bin/python3
"""Draws the utility's own artwork: logo.png (100 x 100) and tq60.ico.

The motif: a sun over a canopy of leaves and, beneath it, the eight-segment
light probe of the instrument. Everything is drawn with a small anti-aliased
rasteriser (no image library needed); the results are written next to this
folder, into assets/.

    /usr/bin/python3 assets/artwork/make_artwork.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)

SKY_TOP = (28, 86, 140)
SKY_BOTTOM = (96, 170, 214)
SUN = (255, 205, 60)
SUN_CORE = (255, 236, 150)
CANOPY_DARK = (30, 110, 50)
CANOPY_LIGHT = (80, 165, 70)
PROBE = (245, 245, 240)
SEGMENT = (40, 50, 60)


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def sample(x, y, detailed):
    """Colour (r, g, b, a) at a point of the unit square."""
    if not rounded_rect(x, y, 0.0, 0.0, 1.0, 1.0, 0.2):
        return (0, 0, 0, 0)
    t = y
    col = tuple(int(SKY_TOP[i] * (1 - t) + SKY_BOTTOM[i] * t) for i in range(3))
    # sun with rays
    sx, sy = 0.66, 0.33
    d = math.hypot(x - sx, y - sy)
    if detailed and 0.2 < d < 0.29:
        ang = math.atan2(y - sy, x - sx)
        if math.cos(ang * 8) > 0.55:
            col = SUN
    if d < 0.17:
        col = SUN_CORE if d < 0.09 else SUN
    # canopy: three overlapping crowns
    for (cx, cy, r, c) in ((0.22, 0.66, 0.26, CANOPY_DARK), (0.55, 0.72, 0.25, CANOPY_DARK),
                           (0.88, 0.66, 0.24, CANOPY_DARK)):
        if (x - cx) ** 2 + ((y - cy) * 1.25) ** 2 < r * r:
            col = c
    for (cx, cy, r) in ((0.2, 0.62, 0.12), (0.56, 0.68, 0.11), (0.86, 0.62, 0.1)):
        if detailed and (x - cx) ** 2 + ((y - cy) * 1.3) ** 2 < r * r:
            col = CANOPY_LIGHT
    if y > 0.74:
        col = CANOPY_DARK
    # the probe: a bar with eight sensor segments
    if rounded_rect(x, y, 0.1, 0.8, 0.9, 0.92, 0.04):
        col = PROBE
        if detailed:
            seg = (x - 0.14) / 0.72 * 8
            if 0 <= seg < 8 and 0.2 < seg % 1 < 0.8 and 0.83 < y < 0.89:
                col = SEGMENT
    return col + (255,)


def render(size, detailed=None):
    if detailed is None:
        detailed = size >= 32
    n = 4  # sub-samples per axis
    img = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size, detailed)
                    a = c[3]
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            a = acc[3]
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((acc[0] // a, acc[1] // a, acc[2] // a, a // (n * n)))
        img.append(row)
    return img


def png_bytes(img):
    h, w = len(img), len(img[0])
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


PALETTE16 = [(0, 0, 0), (28, 86, 140), (60, 128, 177), (96, 170, 214), (255, 205, 60), (255, 236, 150),
             (30, 110, 50), (80, 165, 70), (245, 245, 240), (40, 50, 60), (128, 128, 128), (192, 192, 192),
             (160, 120, 40), (55, 140, 60), (200, 180, 90), (255, 255, 255)]


def palette256():
    pal = list(PALETTE16)
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    while len(pal) < 256:
        v = (len(pal) - 232) * 10
        pal.append((v, v, v))
    return pal


def nearest(pal, c):
    return min(range(len(pal)), key=lambda i: sum((pal[i][k] - c[k]) ** 2 for k in range(3)))


def and_mask(img):
    out = b""
    for row in reversed(img):
        bits = 0
        line = bytearray()
        for x, p in enumerate(row):
            bits = (bits << 1) | (1 if p[3] < 128 else 0)
            if x % 8 == 7:
                line.append(bits)
                bits = 0
        if len(row) % 8:
            line.append(bits << (8 - len(row) % 8))
        while len(line) % 4:
            line.append(0)
        out += bytes(line)
    return out


def dib(img, bpp):
    h, w = len(img), len(img[0])
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    body = b""
    if bpp == 32:
        for row in reversed(img):
            body += bytes(v for p in row for v in (p[2], p[1], p[0], p[3]))
        return header + body + and_mask(img), 0
    pal = PALETTE16 if bpp == 4 else palette256()
    palbytes = b"".join(bytes((b, g, r, 0)) for (r, g, b) in pal)
    for row in reversed(img):
        idx = [nearest(pal, p) if p[3] >= 128 else 0 for p in row]
        line = bytearray()
        if bpp == 4:
            for i in range(0, len(idx), 2):
                hi = idx[i]
                lo = idx[i + 1] if i + 1 < len(idx) else 0
                line.append((hi << 4) | lo)
        else:
            line.extend(idx)
        while len(line) % 4:
            line.append(0)
        body += bytes(line)
    return header + palbytes + body + and_mask(img), len(pal) if bpp == 4 else 0


def ico_bytes(entries):
    """entries: list of (size, bpp); 256 x 256 is stored PNG-compressed."""
    images = []
    for size, bpp in entries:
        img = render(size)
        if size == 256:
            data, colours = png_bytes(img), 0
        else:
            data, colours = dib(img, bpp)
        images.append((size, bpp, colours, data))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, colours, data in images:
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    return out + b"".join(d for (_, _, _, d) in images)


def main():
    with open(os.path.join(OUT, "logo.png"), "wb") as f:
        f.write(png_bytes(render(100)))
    entries = [(16, 4), (32, 4), (16, 8), (32, 8), (48, 8), (16, 32), (32, 32), (48, 32), (256, 32)]
    with open(os.path.join(OUT, "tq60.ico"), "wb") as f:
        f.write(ico_bytes(entries))


if __name__ == "__main__":
    main()
