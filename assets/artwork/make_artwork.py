#!/usr/bin/python3
"""Draws the utility's own artwork into assets/:

    logo.png       100 x 100  the product mark (main window)
    tq60.ico                  window icon, nine images
    logo.icns                 Mac icon set: 128, 256 and 512 pixels (PNG based)
    Vertical.png   216 x 337  the tall side image of the About window
    TQ60Logo.png   200 x 100  the product logo with its name
    OrvaLogo.png   190 x  56  the maker's logo, "Orvane Devices"

the side image of the Windows installer's first and last pages into
windows/installer-side.bmp (164 x 314, the size the installer shows), and
the desktop icons of the installed program into packaging/icons/ (the
hicolor theme's layout): the product mark at 16 to 256 pixels and as SVG.

The motif: a sun over a canopy of leaves and, beneath it, the eight-segment
light probe of the instrument. Everything is drawn with a small anti-aliased
rasteriser and a stroke font of its own (no image library, no font files);
the results are written next to this folder, into assets/.

    /usr/bin/python3 assets/artwork/make_artwork.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)
ICONS = os.path.join(os.path.dirname(OUT), "packaging", "icons")
ICON_NAME = "tq60-utility"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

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


# ---------------------------------------------------------------------------
# Layered drawing: shapes are filled one over the other with sub-sampled edges.

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[[0.0, 0.0, 0.0, 0.0] for _ in range(w)] for _ in range(h)]  # r, g, b (0-255), alpha (0-1)

    def fill(self, inside, bbox, color, alpha=1.0, n=4):
        """Paints `color` (an (r, g, b) or a function of x, y giving one) where
        inside(x, y) holds, within bbox = (x0, y0, x1, y1) in pixels."""
        x0, y0, x1, y1 = bbox
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        offsets = [(k + 0.5) / n for k in range(n)]
        for py in range(y0, y1):
            row = self.px[py]
            for px in range(x0, x1):
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside(px + ox, py + oy):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / (n * n)
                c = color(px + 0.5, py + 0.5) if callable(color) else color
                d = row[px]
                out_a = a + d[3] * (1 - a)
                for k in range(3):
                    d[k] = (c[k] * a + d[k] * d[3] * (1 - a)) / out_a
                d[3] = out_a

    def image(self):
        return [[(int(round(p[0])), int(round(p[1])), int(round(p[2])), int(round(p[3] * 255))) for p in row]
                for row in self.px]

    def paste(self, img, x, y):
        """Lays an image (rows of r, g, b, a) over the canvas at x, y."""
        for j, row in enumerate(img):
            for i, (r, g, b, a) in enumerate(row):
                if a:
                    self.fill(lambda *_: True, (x + i, y + j, x + i + 1, y + j + 1), (r, g, b), a / 255.0, n=1)


def everywhere(*_):
    return True


def disc(cx, cy, r, squash=1.0):
    return (lambda x, y: (x - cx) ** 2 + ((y - cy) * squash) ** 2 <= r * r), (cx - r, cy - r / squash,
                                                                             cx + r, cy + r / squash)


def polygon(points):
    """Even-odd fill of a closed polygon."""
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def vertical_gradient(top, bottom, y0, y1):
    def colour(_x, y):
        t = min(max((y - y0) / (y1 - y0), 0.0), 1.0)
        return tuple(top[k] * (1 - t) + bottom[k] * t for k in range(3))
    return colour


# ---------------------------------------------------------------------------
# A stroke font of capitals and figures: every glyph is a set of polylines in
# a box one unit high (y down, 0 = cap line, 1 = base line), drawn as round-
# ended strokes.

def arc(cx, cy, rx, ry, a0, a1, steps=24):
    """Points of an elliptical arc from angle a0 to a1 (degrees, counter-clockwise, y up)."""
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * k / steps)),
             cy - ry * math.sin(math.radians(a0 + (a1 - a0) * k / steps))) for k in range(steps + 1)]


GLYPHS = {
    "T": (0.80, [[(0.0, 0.0), (0.8, 0.0)], [(0.4, 0.0), (0.4, 1.0)]]),
    "Q": (0.95, [arc(0.475, 0.5, 0.44, 0.5, 0, 360, 48), [(0.58, 0.68), (0.95, 1.05)]]),
    "-": (0.50, [[(0.06, 0.58), (0.44, 0.58)]]),
    "6": (0.74, [arc(0.37, 0.665, 0.335, 0.335, 0, 360, 40), arc(0.74, 0.665, 0.705, 0.665, 180, 112, 16)]),
    "0": (0.72, [arc(0.36, 0.5, 0.34, 0.5, 0, 360, 48)]),
    "U": (0.76, [[(0.04, 0.0), (0.04, 0.62)] + arc(0.38, 0.62, 0.34, 0.38, 180, 360, 20) + [(0.72, 0.0)]]),
    "I": (0.10, [[(0.05, 0.0), (0.05, 1.0)]]),
    "L": (0.60, [[(0.05, 0.0), (0.05, 1.0), (0.6, 1.0)]]),
    "Y": (0.80, [[(0.0, 0.0), (0.4, 0.52), (0.8, 0.0)], [(0.4, 0.52), (0.4, 1.0)]]),
    "O": (0.96, [arc(0.48, 0.5, 0.46, 0.5, 0, 360, 48)]),
    "R": (0.72, [[(0.05, 1.0), (0.05, 0.0), (0.38, 0.0)] + arc(0.38, 0.27, 0.29, 0.27, 90, -90, 16) +
                 [(0.05, 0.54)], [(0.36, 0.54), (0.72, 1.0)]]),
    "V": (0.86, [[(0.0, 0.0), (0.43, 1.0), (0.86, 0.0)]]),
    "A": (0.86, [[(0.0, 1.0), (0.43, 0.0), (0.86, 1.0)], [(0.16, 0.64), (0.70, 0.64)]]),
    "N": (0.80, [[(0.05, 1.0), (0.05, 0.0), (0.75, 1.0), (0.75, 0.0)]]),
    "E": (0.64, [[(0.62, 0.0), (0.05, 0.0), (0.05, 1.0), (0.62, 1.0)], [(0.05, 0.5), (0.52, 0.5)]]),
    "D": (0.80, [[(0.05, 0.0), (0.05, 1.0), (0.3, 1.0)] + arc(0.3, 0.5, 0.48, 0.5, -90, 90, 24) +
                 [(0.05, 0.0)]]),
    "C": (0.84, [arc(0.5, 0.5, 0.46, 0.5, 48, 312, 40)]),
    "S": (0.70, [arc(0.35, 0.26, 0.31, 0.26, 25, 270, 24) + arc(0.35, 0.74, 0.33, 0.26, 90, -155, 24)]),
    " ": (0.40, []),
}


def text_strokes(text, x, y, height, spacing=0.18):
    """Segments (x0, y0, x1, y1) of `text` with its cap line at y; returns them and the text's width."""
    segments = []
    pen = x
    for ch in text:
        width, lines = GLYPHS[ch]
        for line in lines:
            pts = [(pen + px * height, y + py * height) for (px, py) in line]
            segments += [(a[0], a[1], b[0], b[1]) for a, b in zip(pts, pts[1:])]
        pen += (width + spacing) * height
    return segments, pen - x - spacing * height


def text_width(text, height, spacing=0.18):
    return text_strokes(text, 0, 0, height, spacing)[1]


def strokes(segments, thickness):
    r2 = (thickness / 2.0) ** 2

    def inside(x, y):
        for (x0, y0, x1, y1) in segments:
            dx, dy = x1 - x0, y1 - y0
            ll = dx * dx + dy * dy
            t = 0.0 if ll == 0 else min(max(((x - x0) * dx + (y - y0) * dy) / ll, 0.0), 1.0)
            ex, ey = x0 + t * dx - x, y0 + t * dy - y
            if ex * ex + ey * ey <= r2:
                return True
        return False
    xs = [v for s in segments for v in (s[0], s[2])]
    ys = [v for s in segments for v in (s[1], s[3])]
    pad = thickness / 2.0 + 1
    return inside, (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)


def draw_text(canvas, text, x, y, height, thickness, colour, spacing=0.18):
    # glyph by glyph, so that each pixel tests only the strokes near it
    pen = x
    for ch in text:
        segments, width = text_strokes(ch, pen, y, height, spacing)
        if segments:
            inside, bbox = strokes(segments, thickness)
            canvas.fill(inside, bbox, colour)
        pen += width + spacing * height
    return pen - x - spacing * height


# ---------------------------------------------------------------------------
# The About window's images

INK = (24, 60, 100)
SLATE = (44, 54, 68)
GOLD = (214, 150, 30)
TRUNK = (74, 58, 44)


def vertical_image():
    """The tall side image: light falling through a canopy onto the probe."""
    w, h = 216, 337
    c = Canvas(w, h)
    c.fill(everywhere, (0, 0, w, h), vertical_gradient(SKY_TOP, (170, 212, 236), 0, h * 0.5), n=1)
    sun_x, sun_y = w * 0.68, h * 0.12
    for r, a in ((44, 0.10), (34, 0.16), (26, 0.25)):
        inside, box = disc(sun_x, sun_y, r)
        c.fill(inside, box, SUN_CORE, a)
    inside, box = disc(sun_x, sun_y, 19)
    c.fill(inside, box, SUN)
    inside, box = disc(sun_x, sun_y, 10)
    c.fill(inside, box, SUN_CORE)
    # distant hills
    hills = [(0, h * 0.47)] + [(x, h * 0.42 + 10 * math.sin(x / 23.0) + 6 * math.sin(x / 9.0))
                               for x in range(0, w + 1, 4)] + [(w, h * 0.47)]
    inside, box = polygon(hills + [(w, h * 0.8), (0, h * 0.8)])
    c.fill(inside, box, vertical_gradient((84, 150, 128), (52, 112, 80), h * 0.42, h * 0.8))
    # trunks
    for tx, tw in ((30, 9), (96, 11), (170, 10), (62, 6), (136, 7)):
        inside, box = polygon([(tx - tw / 2, h * 0.45), (tx + tw / 2, h * 0.45), (tx + tw * 0.75, h * 0.8),
                               (tx - tw * 0.75, h * 0.8)])
        c.fill(inside, box, TRUNK)
    # the canopy: back crowns, front crowns, highlights
    for (cx, cy, r) in ((10, 150, 38), (62, 138, 34), (112, 150, 40), (160, 136, 36), (210, 152, 40)):
        inside, box = disc(cx, cy, r, 1.2)
        c.fill(inside, box, CANOPY_DARK)
    for (cx, cy, r) in ((-6, 116, 44), (226, 112, 46), (40, 178, 30), (190, 182, 32), (116, 186, 28)):
        inside, box = disc(cx, cy, r, 1.15)
        c.fill(inside, box, (24, 92, 44))
    for (cx, cy, r) in ((58, 126, 16), (150, 124, 15), (8, 104, 14), (204, 100, 15), (112, 140, 12)):
        inside, box = disc(cx, cy, r, 1.2)
        c.fill(inside, box, CANOPY_LIGHT, 0.9)
    # the forest floor
    c.fill(lambda x, y: y >= h * 0.78 + 4 * math.sin(x / 17.0), (0, h * 0.74, w, h),
           vertical_gradient((64, 128, 58), (40, 92, 42), h * 0.76, h), n=4)
    # light through the gaps of the canopy
    for (top, bottom, width) in ((sun_x - 8, 40, 16), (sun_x + 4, 120, 12), (sun_x - 20, 170, 10)):
        inside, box = polygon([(top - 3, sun_y + 30), (top + 3, sun_y + 30), (bottom + width, h * 0.86),
                               (bottom - width, h * 0.86)])
        c.fill(inside, box, (255, 244, 190), 0.22)
    for (fx, fy, r) in ((44, 292, 7), (122, 300, 9), (176, 286, 6)):
        inside, box = disc(fx, fy, r, 2.4)
        c.fill(inside, box, (190, 220, 120), 0.8)
    # the probe held in the light: a white bar with eight sensor segments
    px0, px1, py = 22, 194, h * 0.86
    inside, box = polygon([(px0 + 6, py), (px1 - 6, py), (px1, py + 6), (px1, py + 8), (px1 - 6, py + 14),
                           (px0 + 6, py + 14), (px0, py + 8), (px0, py + 6)])
    c.fill(inside, (box[0], box[1], box[2], box[3] + 4), (20, 30, 24), 0.35)  # shadow below
    inside, box = polygon([(px0 + 6, py - 4), (px1 - 6, py - 4), (px1, py + 2), (px1, py + 4), (px1 - 6, py + 10),
                           (px0 + 6, py + 10), (px0, py + 4), (px0, py + 2)])
    c.fill(inside, box, PROBE)
    seg_w = (px1 - px0 - 24) / 8.0
    for k in range(8):
        sx = px0 + 12 + k * seg_w
        inside, box = polygon([(sx + 2, py), (sx + seg_w - 2, py), (sx + seg_w - 2, py + 6), (sx + 2, py + 6)])
        c.fill(inside, box, SEGMENT)
    # the handle and the cable to the instrument
    inside, box = polygon([(px1 - 40, py + 10), (px1 - 28, py + 10), (px1 - 30, h - 6), (px1 - 38, h - 6)])
    c.fill(inside, box, (60, 66, 74))
    return c.image()


def installer_side_image():
    """The tall side image, scaled to the installer's width, under more sky."""
    src = vertical_image()
    sh, sw = len(src), len(src[0])
    w, h = 164, 314
    scaled_h = round(sh * w / sw)
    out = [[SKY_TOP + (255,) for _ in range(w)] for _ in range(h - scaled_h)]
    for y in range(scaled_h):
        fy = min(y * sh / scaled_h, sh - 1.0)
        y0 = int(fy)
        y1, ty = min(y0 + 1, sh - 1), fy - y0
        row = []
        for x in range(w):
            fx = min(x * sw / w, sw - 1.0)
            x0 = int(fx)
            x1, tx = min(x0 + 1, sw - 1), fx - x0
            row.append(tuple(round((src[y0][x0][k] * (1 - tx) + src[y0][x1][k] * tx) * (1 - ty) +
                                   (src[y1][x0][k] * (1 - tx) + src[y1][x1][k] * tx) * ty) for k in range(4)))
        out.append(row)
    return out


def bmp_bytes(img):
    """A 24-bit Windows bitmap file (rows bottom up, each padded to 4 bytes)."""
    h, w = len(img), len(img[0])
    pad = (4 - (w * 3) % 4) % 4
    body = b"".join(bytes(v for p in row for v in (p[2], p[1], p[0])) + b"\0" * pad for row in reversed(img))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(body), 0, 0, 14 + len(info)) + info + body


def emblem(size):
    """The product mark of logo.png at another size."""
    return render(size)


def product_logo():
    """200 x 100: the product mark with the name TQ-60 and the word Utility."""
    c = Canvas(200, 100)
    c.paste(emblem(66), 2, 17)
    width = text_width("TQ-60", 27)
    x = 76 + (120 - width) / 2
    draw_text(c, "TQ-60", x, 26, 27, 6.0, INK)
    sub = text_width("UTILITY", 11, 0.42)
    draw_text(c, "UTILITY", x + (width - sub) / 2, 64, 11, 2.2, CANOPY_DARK, 0.42)
    return c.image()


def maker_logo():
    """190 x 56: the Orvane Devices mark - a sun rising over a leaf, in a ring -
    with the maker's name."""
    c = Canvas(190, 56)
    cx, cy = 28, 28
    inside, box = disc(cx, cy, 25)
    c.fill(inside, box, SLATE)
    inside, box = disc(cx, cy, 20.5)
    c.fill(inside, box, (250, 248, 240))
    # the rising sun
    inside, box = disc(cx, cy + 3, 10)
    c.fill(lambda x, y: inside(x, y) and y < cy + 3, box, GOLD)
    for k in range(7):
        ang = math.radians(10 + k * 160 / 6.0)
        x0, y0 = cx + 12.5 * math.cos(ang), cy + 3 - 12.5 * math.sin(ang)
        x1, y1 = cx + 16.5 * math.cos(ang), cy + 3 - 16.5 * math.sin(ang)
        inside, box = strokes([(x0, y0, x1, y1)], 2.2)
        c.fill(inside, box, GOLD)
    # the leaf below the horizon: where two discs overlap, pointed at both ends
    upper, _ = disc(cx, cy + 25, 21)
    lower, _ = disc(cx, cy - 8, 25)
    c.fill(lambda x, y: upper(x, y) and lower(x, y), (cx - 20, cy + 3, cx + 20, cy + 18), CANOPY_DARK)
    inside, box = strokes([(cx - 12, cy + 10.5, cx + 12, cy + 10.5)], 1.2)
    c.fill(inside, box, CANOPY_LIGHT)
    draw_text(c, "ORVANE", 62, 9, 20, 4.2, SLATE, 0.2)
    draw_text(c, "DEVICES", 63, 37, 10, 1.9, GOLD, 0.55)
    return c.image()


def icns_bytes(sizes):
    """A Mac icon set with PNG images: ic07 (128), ic08 (256), ic09 (512)."""
    kinds = {128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b""
    for size in sizes:
        data = png_bytes(render(size))
        body += kinds[size] + struct.pack(">I", len(data) + 8) + data
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def hex_colour(c):
    return "#%02x%02x%02x" % c


def icon_svg():
    """The product mark of sample() as SVG: the same shapes in the unit square,
    drawn in the same order, scaled to 256 pixels."""
    def ellipse(cx, cy, rx, ry, colour):
        return '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="%s"/>' % (cx, cy, rx, ry, hex_colour(colour))

    sx, sy = 0.66, 0.33
    half = math.acos(0.55) / 8  # a ray is where cos(8 * angle) > 0.55
    rays = []
    for k in range(8):
        a0, a1 = k * math.pi / 4 - half, k * math.pi / 4 + half
        pts = [(sx + r * math.cos(a), sy + r * math.sin(a)) for r, a in ((0.2, a0), (0.29, a0), (0.29, a1), (0.2, a1))]
        rays.append('<path d="M%.4f %.4fL%.4f %.4fA0.29 0.29 0 0 1 %.4f %.4fL%.4f %.4fA0.2 0.2 0 0 0 %.4f %.4fZ" '
                    'fill="%s"/>' % (pts[0] + pts[1] + pts[2] + pts[3] + pts[0] + (hex_colour(SUN),)))
    shapes = rays + [
        '<circle cx="%g" cy="%g" r="0.17" fill="%s"/>' % (sx, sy, hex_colour(SUN)),
        '<circle cx="%g" cy="%g" r="0.09" fill="%s"/>' % (sx, sy, hex_colour(SUN_CORE)),
    ]
    for (cx, cy, r) in ((0.22, 0.66, 0.26), (0.55, 0.72, 0.25), (0.88, 0.66, 0.24)):
        shapes.append(ellipse(cx, cy, r, r / 1.25, CANOPY_DARK))
    for (cx, cy, r) in ((0.2, 0.62, 0.12), (0.56, 0.68, 0.11), (0.86, 0.62, 0.1)):
        shapes.append(ellipse(cx, cy, r, r / 1.3, CANOPY_LIGHT))
    shapes.append('<rect x="0" y="0.74" width="1" height="0.26" fill="%s"/>' % hex_colour(CANOPY_DARK))
    shapes.append('<rect x="0.1" y="0.8" width="0.8" height="0.12" rx="0.04" fill="%s"/>' % hex_colour(PROBE))
    for k in range(8):
        shapes.append('<rect x="%.4f" y="0.83" width="0.054" height="0.06" fill="%s"/>' %
                      (0.14 + (k + 0.2) * 0.09, hex_colour(SEGMENT)))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n'
            '<title>TQ-60 Utility</title>\n'
            '<defs>\n'
            '<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>\n'
            '<clipPath id="tile"><rect x="0" y="0" width="1" height="1" rx="0.2"/></clipPath>\n'
            '</defs>\n'
            '<g transform="scale(256)" clip-path="url(#tile)">\n'
            '<rect x="0" y="0" width="1" height="1" fill="url(#sky)"/>\n%s\n</g>\n</svg>\n'
            % (hex_colour(SKY_TOP), hex_colour(SKY_BOTTOM), "\n".join(shapes)))


def write_icons():
    for size in ICON_SIZES:
        folder = os.path.join(ICONS, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, ICON_NAME + ".png"), "wb") as f:
            f.write(png_bytes(render(size)))
    folder = os.path.join(ICONS, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ICON_NAME + ".svg"), "w") as f:
        f.write(icon_svg())


def main():
    with open(os.path.join(OUT, "logo.png"), "wb") as f:
        f.write(png_bytes(render(100)))
    entries = [(16, 4), (32, 4), (16, 8), (32, 8), (48, 8), (16, 32), (32, 32), (48, 32), (256, 32)]
    with open(os.path.join(OUT, "tq60.ico"), "wb") as f:
        f.write(ico_bytes(entries))
    with open(os.path.join(OUT, "logo.icns"), "wb") as f:
        f.write(icns_bytes([128, 256, 512]))
    with open(os.path.join(OUT, "Vertical.png"), "wb") as f:
        f.write(png_bytes(vertical_image()))
    with open(os.path.join(OUT, "TQ60Logo.png"), "wb") as f:
        f.write(png_bytes(product_logo()))
    with open(os.path.join(OUT, "OrvaLogo.png"), "wb") as f:
        f.write(png_bytes(maker_logo()))
    with open(os.path.join(os.path.dirname(OUT), "windows", "installer-side.bmp"), "wb") as f:
        f.write(bmp_bytes(installer_side_image()))
    write_icons()


if __name__ == "__main__":
    main()
