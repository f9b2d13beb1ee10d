#!/usr/bin/env python3
"""Draws the built-in logo: the eye of a peacock feather over the name, as a
197 x 197, 4-bit, 16-colour Windows bitmap (resources/logo.bmp).

Usage: makelogo.py [OUTPUT]   (default: logo.bmp beside this script)

The picture is drawn as a function of the position, sampled 4 x 4 times per
pixel and mapped to the nearest of the 16 colours, so edges come out smooth
with no extra colours. Only the standard library is used, and the output is
the same byte for byte on every run (the program checks the logo's digest).
"""

import math
import os
import struct
import sys

SIZE = 197
SAMPLES = 4

# Sixteen colours, chosen as short ramps so the nearest-colour mapping of the
# smoothed samples stays on a ramp: night background, the blues of the eye,
# the bronze and gold rings, the greens of the barbs, and the text's light.
PALETTE = [
    (6, 8, 24),      # 0 night
    (14, 20, 58),    # 1 deep navy (pupil, halo)
    (24, 46, 130),   # 2 royal blue
    (30, 96, 200),   # 3 bright blue
    (60, 170, 225),  # 4 sky cyan
    (18, 140, 132),  # 5 turquoise
    (16, 92, 70),    # 6 deep green
    (52, 150, 64),   # 7 green
    (150, 176, 52),  # 8 green-gold
    (232, 182, 46),  # 9 gold
    (160, 96, 34),   # 10 bronze
    (84, 46, 22),    # 11 umber
    (82, 40, 128),   # 12 violet
    (150, 222, 240), # 13 pale cyan
    (252, 236, 172), # 14 cream
    (255, 255, 255), # 15 white
]

EYE_X, EYE_Y = 98.5, 74.0  # centre of the eye (rows counted from the top)
EYE_RX, EYE_RY = 31.0, 36.0


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hash01(n):
    """A fixed pseudo-random value in [0, 1) for an integer."""
    n = (n * 2654435761) & 0xFFFFFFFF
    n ^= n >> 15
    n = (n * 2246822519) & 0xFFFFFFFF
    n ^= n >> 13
    return (n & 0xFFFF) / 65536.0


def smooth(edge0, edge1, x):
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def shaft_x(y):
    """The quill bends a little to the left on its way down."""
    return EYE_X - 0.0018 * max(0.0, y - EYE_Y) ** 2


def eye_distance(x, y):
    """Normalised distance from the eye's centre (1 at its outer edge), with
    the notch at the bottom where the quill enters the eye."""
    dx = (x - EYE_X) / EYE_RX
    dy = (y - EYE_Y) / EYE_RY
    d = math.hypot(dx, dy)
    angle = math.atan2(dx, dy)  # 0 straight down
    notch = 0.55 * math.exp(-(angle * angle) / 0.06) * max(0.0, 1.0 - 0.9 * d) ** 2
    return d, d * (1.0 + notch)


def eye_colour(d, notched):
    """Rings from the centre out; the heart-shaped pupil and its blue ring
    follow the notched distance, the outer rings stay oval."""
    p = PALETTE
    if notched < 0.56:
        d = notched
    elif d < 0.56:
        d = 0.56
    if d < 0.42:
        return p[1]
    if d < 0.44:
        return mix(p[1], p[2], (d - 0.42) / 0.02)
    if d < 0.56:
        return mix(p[2], p[3], (d - 0.44) / 0.12)
    if d < 0.61:
        return mix(p[4], p[13], (d - 0.56) / 0.05)
    if d < 0.66:
        return mix(p[11], p[10], (d - 0.61) / 0.05)
    if d < 0.76:
        return mix(p[10], p[9], (d - 0.66) / 0.10)
    if d < 0.86:
        return mix(p[8], p[7], (d - 0.76) / 0.10)
    return mix(p[5], p[6], (d - 0.86) / 0.14)


def barbs(x, y):
    """The fringe of barbs round the eye: colour and coverage, or None
    outside the feather. Barbs leave the eye's rim and bend downward as they
    grow, short over the top, long at the sides, so the feather hangs."""
    p = PALETTE
    dx, dy = x - EYE_X, y - EYE_Y
    r = math.hypot(dx / EYE_RX, dy / EYE_RY)
    if r < 0.95:
        return None
    phi = math.atan2(-dx, dy)  # 0 straight down, +-pi straight up
    bend = 0.38 * smooth(1.0, 2.8, r)
    phi0 = phi / (1.0 - bend)  # the angle at which this barb left the rim
    if abs(phi0) > math.pi or abs(phi0) < 0.30:
        return None
    count = 96
    pos = (phi0 + math.pi) / (2 * math.pi) * count
    index = math.floor(pos)
    frac = pos - index
    side = abs(phi0) / math.pi  # 0 down, 0.5 sideways, 1 up
    length = 1.30 + 1.25 * math.sin(side * math.pi) ** 0.8 * (1.0 - 0.35 * side)
    length *= 0.82 + 0.36 * hash01(index)
    if r > length:
        return None
    # A barb is a thin ridge that thins toward its tip.
    tip = (r - 1.0) / (length - 1.0)
    width = 0.46 * (1.0 - 0.6 * tip)
    ridge = 1.0 - smooth(width * 0.5, width, abs(frac - 0.5))
    if ridge <= 0.0:
        return None
    if tip < 0.30:
        colour = mix(p[5], p[7], tip / 0.30)
    elif tip < 0.65:
        colour = mix(p[7], p[8], (tip - 0.30) / 0.35)
    else:
        colour = mix(p[9], p[10], (tip - 0.65) / 0.35)
    return colour, ridge * (1.0 - smooth(0.8, 1.0, tip))


def lower_barbs(x, y):
    """Loose barbs hanging from the quill below the eye."""
    p = PALETTE
    top, bottom = EYE_Y + EYE_RY * 0.9, 158.0
    if y < top - 4 or y > bottom + 20:
        return None
    sx = shaft_x(y)
    side = abs(x - sx)
    # Barbs leave the quill at about 40 degrees, pointing down and out.
    start = y - side * 0.85
    if start < top or start > bottom:
        return None
    spacing = 4.2
    pos = (start - top) / spacing
    index = math.floor(pos)
    frac = pos - index
    reach = (bottom - start) / (bottom - top)
    length = (8.0 + 34.0 * reach) * (0.75 + 0.5 * hash01(index * 7 + (x > sx)))
    if side > length:
        return None
    ridge = 1.0 - smooth(0.12, 0.30, abs(frac - 0.5))
    if ridge <= 0.0:
        return None
    along = side / length
    colour = mix(p[7], p[10], along)
    return colour, ridge * (1.0 - smooth(0.7, 1.0, along)) * 0.9


def quill(x, y):
    """The shaft from the eye down to the bottom of the feather."""
    if y < EYE_Y + EYE_RY * 0.55 or y > 160.0:
        return 0.0
    half = 1.5 - 0.6 * (y - EYE_Y) / (160.0 - EYE_Y)
    return 1.0 - smooth(half - 0.5, half + 0.5, abs(x - shaft_x(y)))


# The name, in a 5 x 7 face drawn for this logo: one string per row, '#' ink.
GLYPHS = {
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "C": [".####", "#....", "#....", "#....", "#....", "#....", ".####"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    " ": ["....."] * 7,
}
TEXT = "PAVO CUBE"
CELL = 3.0          # pixels per font cell
ADVANCE = 6 * CELL  # five cells and a gap
TEXT_TOP = 167.0
TEXT_LEFT = (SIZE - (len(TEXT) * ADVANCE - CELL)) / 2.0


def ink(col, row):
    """1 inside a glyph cell; cells are slightly rounded squares."""
    i = int(math.floor(col / 6.0))
    if i < 0 or i >= len(TEXT):
        return False
    c = col - 6.0 * i
    if c >= 5.0 or row < 0 or row >= 7:
        return False
    glyph = GLYPHS[TEXT[i]]
    return glyph[int(row)][int(c)] == "#"


def text(x, y):
    col = (x - TEXT_LEFT) / CELL
    row = (y - TEXT_TOP) / CELL
    if ink(col, row):
        # Light from above: cream on the upper half of each letter, gold below.
        return mix(PALETTE[14], PALETTE[9], row / 5.0), 1.0
    # A dark shadow one pixel down and right keeps the letters crisp on the halo.
    if ink(col - 1.0 / CELL, row - 1.0 / CELL):
        return PALETTE[11], 1.0
    return None


def background(x, y):
    """Night, with a soft navy halo behind the feather and a thin frame."""
    p = PALETTE
    d = math.hypot((x - EYE_X) / 92.0, (y - 88.0) / 96.0)
    colour = mix(p[1], p[0], smooth(0.55, 1.05, d))
    inset = min(x, y, SIZE - x, SIZE - y)
    if 2.0 <= inset < 3.4:
        colour = mix(colour, p[2], 0.9)
    return colour


def over(base, layer):
    if layer is None:
        return base
    colour, alpha = layer
    return mix(base, colour, alpha)


def shade(x, y):
    colour = background(x, y)
    colour = over(colour, lower_barbs(x, y))
    colour = over(colour, barbs(x, y))
    q = quill(x, y)
    if q > 0.0:
        colour = mix(colour, PALETTE[14], q * 0.85)
    d, notched = eye_distance(x, y)
    if d < 1.0:
        # The eye's rim blends into the barbs over its last few per cent.
        colour = mix(eye_colour(d, notched), colour, smooth(0.95, 1.0, d))
        # A small highlight, up and to the left, gives the eye its sheen.
        glint = math.hypot(x - (EYE_X - 7.0), y - (EYE_Y - 10.0))
        if glint < 4.0:
            colour = mix(colour, PALETTE[13], 0.85 * (1.0 - smooth(1.5, 4.0, glint)))
    colour = over(colour, text(x, y))
    return colour


def nearest(colour):
    best, best_d = 0, None
    for i, (r, g, b) in enumerate(PALETTE):
        # Green weighs most, as the eye sees it.
        d = 3 * (colour[0] - r) ** 2 + 4 * (colour[1] - g) ** 2 + 2 * (colour[2] - b) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def render():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
            n = SAMPLES * SAMPLES
            row.append(nearest((acc[0] / n, acc[1] / n, acc[2] / n)))
        rows.append(row)
    return rows  # top row first


def write_bmp(path, rows):
    stride = (4 * SIZE + 31) // 32 * 4
    image_size = stride * SIZE
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(table)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for i in range(0, SIZE, 2):
            hi = row[i]
            lo = row[i + 1] if i + 1 < SIZE else 0
            line.append(hi << 4 | lo)
        line.extend(b"\0" * (stride - len(line)))
        pixels.extend(line)
    assert image_size == 19700 and len(pixels) == image_size
    file_header = struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, image_size, 0, 0, 16, 16)
    with open(path, "wb") as out:
        out.write(file_header + info + table + bytes(pixels))


def fnv1a64(data):
    """The digest the program's start-up check compares (LogoDigest)."""
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "logo.bmp")
    write_bmp(path, render())
    with open(path, "rb") as f:
        packed = f.read()[14:]  # the program carries the DIB without file header
    print("LogoDigest = 0x%016x (images/logo.cpp)" % fnv1a64(packed))


if __name__ == "__main__":
    main()
